#!/usr/bin/env python3
"""Prints figures for the BadMessage scan of morvane against shell pipelines doing the same job.

Every comparison runs its two commands alternately, in pairs, after one untimed run of each,
and prints the median of the per-pair ratios. Program output goes to /dev/null (not a
terminal). See bench/README.md.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import measure  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The shell's versions of the job. "$D" is the BadMessage directory. On files whose lines end in
# CR LF, grep sees GEcho's lines as lines. GEcho itself ends them with CR alone, so there a whole
# file is one line to grep: the area line is found as CR, "AREA:", the tag, and the type anywhere.
FIND = "find \"$D\" -maxdepth 1 -iname '*.msg' -print0"
FLOOR = FIND + " | xargs -0 head -q -c 512 > /dev/null"
AREA_COUNT = FIND + " | xargs -0 grep -a -h '^AREA:' | sort | uniq -c > /dev/null"
DELETE_DUPLICATES = FIND + " | xargs -0 grep -a -l -Z '^TYPE: Duplicate' | xargs -0 -r rm -f"
AREA_COUNT_CR = FIND + " | xargs -0 grep -a -h -o $'\\rAREA:[^\\r]*' | sort | uniq -c > /dev/null"
DELETE_DUPLICATES_CR = FIND + " | xargs -0 grep -a -l -Z 'TYPE: Duplicate' | xargs -0 -r rm -f"

# The same jobs in the fastest forms a sysop on a machine with many cores has at hand: eight
# `head` or `rm` processes side by side, and ripgrep, which reads with threads of its own.
PARALLEL_FLOOR = FIND + " | xargs -0 -n 2500 -P 8 head -q -c 512 > /dev/null"
RG = "rg -a --max-depth 1 -g '*.[mM][sS][gG]'"
RG_AREA_COUNT = RG + " -N --no-filename '^AREA:' \"$D\" | sort | uniq -c > /dev/null"
RG_DELETE_DUPLICATES = (RG + " -l --null '^TYPE: Duplicate' \"$D\""
                        " | xargs -0 -r -n 500 -P 8 rm -f")
DROP_CACHES = "/proc/sys/vm/drop_caches"

CALLGRIND_MESSAGES = 2000


def fail(message):
    sys.exit("bench: " + message)


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--n", type=int, default=20000, help="messages in the small corpus")
    parser.add_argument("--pairs", type=int, default=5, help="timed pairs per comparison")
    parser.add_argument("--binary", default=os.path.join(REPO, "build", "morvane"))
    parser.add_argument("--make-sample", default=os.path.join(REPO, "build", "tools", "make_sample"))
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--work", help="directory for the corpora (default: a new one in /tmp)")
    parser.add_argument("--keep", action="store_true", help="keep the corpora afterwards")
    parser.add_argument("--summary", help="also write each figure as a 'measure<TAB>figure' line here")
    args = parser.parse_args()
    if args.n < 1 or args.pairs < 1:
        parser.error("--n and --pairs must be at least 1")
    # The program runs in a scratch directory: relative paths would no longer hold there.
    args.binary = os.path.abspath(args.binary)
    args.make_sample = os.path.abspath(args.make_sample)
    return args


def check_tools(args):
    for path in (args.binary, args.make_sample):
        if not os.access(path, os.X_OK):
            fail(path + " is not an executable file")
    for tool in ("strace", "valgrind", "find", "xargs", "head", "grep", "sort", "uniq", "cp",
                 "bash"):
        if shutil.which(tool) is None:
            fail(tool + " is needed and not found")
    if not os.access("/usr/bin/time", os.X_OK):
        fail("/usr/bin/time (GNU time) is needed and not found")
    if shutil.which("rg") is None:  # ripgrep, Debian's package
        install = ["apt-get", "install", "-y", "-qq", "ripgrep"]
        if os.geteuid() != 0:
            install.insert(0, "sudo")
        if subprocess.run(install).returncode != 0 or shutil.which("rg") is None:
            fail("ripgrep (rg) is needed and could not be installed")


def drop_page_cache():
    """Writes the dirty pages out and empties the page cache (root only); False where that is
    not allowed."""
    os.sync()
    try:
        with open(DROP_CACHES, "w") as control:
            control.write("3\n")
        return True
    except OSError:
        return False


class Corpus:
    """A GEcho system whose BadMessage directory holds `count` generated messages."""

    def __init__(self, root, count):
        self.root = root
        self.count = count
        self.bad_dir = os.path.join(root, "c", "GECHO", "BAD")

    def env(self):
        env = dict(os.environ)
        env["GE"] = "C:\\GECHO"
        env["MORVANE_DRIVE_C"] = os.path.join(self.root, "c")
        return env

    def remaining(self):
        return sum(1 for name in os.listdir(self.bad_dir) if name.upper().endswith(".MSG"))


def make_corpus(args, root, count, line_end):
    start = time.perf_counter()
    subprocess.run([args.make_sample, root, "--corpus", str(max(count, 1)), "--seed",
                    str(args.seed), "--line-end", line_end], check=True)
    corpus = Corpus(root, count)
    if count == 0:  # the run's own start-up and end, with nothing to scan
        for entry in os.scandir(corpus.bad_dir):
            os.unlink(entry.path)
    size = sum(entry.stat().st_size for entry in os.scandir(corpus.bad_dir))
    print(f"corpus of {count} messages ({line_end}), {size / 2**20:.0f} MiB, written in "
          f"{time.perf_counter() - start:.1f} s: {root}")
    return corpus


class Runner:
    def __init__(self, args, scratch):
        self.binary = args.binary
        self.scratch = scratch  # the program writes MORVANE.RPT into its current directory

    def program(self, corpus, options=(), wrapper=()):
        command = list(wrapper) + [self.binary] + list(options)
        result = subprocess.run(command, cwd=self.scratch, env=corpus.env(),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        if result.returncode != 0:
            fail(f"{' '.join(command)} on {corpus.root} ended with code {result.returncode}\n"
                 + result.stderr.decode(errors="replace")[-2000:])

    def shell(self, corpus, script):
        env = corpus.env()
        env["D"] = corpus.bad_dir
        result = subprocess.run(["bash", "-c", script], cwd=self.scratch, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        if result.returncode != 0:
            fail(f"'{script}' ended with code {result.returncode}\n"
                 + result.stderr.decode(errors="replace")[-2000:])


def max_rss_kib(runner, corpus, work):
    report = os.path.join(work, "time.txt")
    runner.program(corpus, wrapper=["/usr/bin/time", "-v", "-o", report])
    with open(report) as text:
        return measure.peak_rss_kib(text.read())


def syscalls(runner, corpus, work, options=()):
    report = os.path.join(work, "strace.txt")
    runner.program(corpus, options, wrapper=["strace", "-f", "-c", "-o", report])
    return measure.strace_counts(report)[0]


def instructions(runner, corpus, work):
    """User-space instructions of one run, as callgrind counts them."""
    log = os.path.join(work, "callgrind.log")
    runner.program(corpus, wrapper=["valgrind", "--tool=callgrind", "--log-file=" + log,
                                    "--callgrind-out-file=" + os.path.join(work, "callgrind.out")])
    with open(log) as text:
        match = re.search(r"Collected : (\d+)", text.read())
    if match is None:
        fail("no 'Collected' line in the callgrind log")
    return int(match.group(1))


class FreshCopy:
    """A copy of a corpus made anew (cp -a, untimed) before every run that deletes."""

    def __init__(self, source, root):
        self.source = source
        self.corpus = Corpus(root, source.count)

    def __call__(self):
        shutil.rmtree(self.corpus.root, ignore_errors=True)
        subprocess.run(["cp", "-a", self.source.root, self.corpus.root], check=True)
        # The copy's writeback would otherwise land inside the timed run that follows.
        os.sync()


def main():
    args = parse_arguments()
    check_tools(args)
    work = args.work or tempfile.mkdtemp(prefix="morvane-bench-")
    os.makedirs(work, exist_ok=True)
    scratch = os.path.join(work, "scratch")
    os.makedirs(scratch, exist_ok=True)
    try:
        run(args, work, scratch)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


def run(args, work, scratch):
    n = args.n
    print(f"morvane scan benchmark: N = {n}, 10*N = {10 * n}, {args.pairs} pairs, "
          f"{os.cpu_count()} cores, binary {args.binary}")
    small = make_corpus(args, os.path.join(work, "n"), n, "crlf")
    large = make_corpus(args, os.path.join(work, "n10"), 10 * n, "crlf")
    small_cr = make_corpus(args, os.path.join(work, "n-cr"), n, "cr")
    few = make_corpus(args, os.path.join(work, "few"), CALLGRIND_MESSAGES, "crlf")
    empty = make_corpus(args, os.path.join(work, "empty"), 0, "crlf")
    runner = Runner(args, scratch)
    rows = []

    def row(label, figure, target, met, detail):
        verdict = "" if met is None else "ok" if met else "MISSED"
        rows.append((label, figure, target, verdict, detail))

    scan = lambda corpus: lambda: runner.program(corpus)
    shell = lambda corpus, script: lambda: runner.shell(corpus, script)

    def deleting(source, script, name):
        """(program, shell, prepare, left) for DUPLICATE against `script` on copies of `source`."""
        copy = FreshCopy(source, os.path.join(work, name))
        left = {}

        def by_program():
            runner.program(copy.corpus, ["DUPLICATE"])
            left["program"] = copy.corpus.remaining()

        def by_shell():
            runner.shell(copy.corpus, script)
            left["shell"] = copy.corpus.remaining()

        return by_program, by_shell, copy, left

    def compare_row(label, limit, first, second, names, prepare=lambda: None, note=lambda: ""):
        """A row of `first` against `second`, timed in pairs: `names` say which is which, `note`
        adds to the detail once both have run, and a row without a `limit` is context."""
        ratio, first_time, second_time = measure.compare(args.pairs, first, second, prepare)
        row(label, f"{ratio:.2f}", "" if limit is None else f"<= {limit}",
            None if limit is None else ratio <= limit,
            f"{names[0]} {first_time:.3f} s, {names[1]} {second_time:.3f} s{note()}")

    def compare_deleting(label, source, script, limit):
        by_program, by_shell, copy, left = deleting(source, script, "copy")
        compare_row(label, limit, by_program, by_shell, ("program", "shell"), copy,
                    lambda: f"; files left {left['program']} vs {left['shell']}"
                    + ("" if left["program"] == left["shell"] else " (DIFFERENT)"))
        return copy

    compare_row("(a) scan / head -c 512 floor", 1.1, scan(small), shell(small, FLOOR),
                ("program", "floor"))
    compare_row("(b) scan / grep '^AREA:' | sort | uniq -c", 0.6, scan(small),
                shell(small, AREA_COUNT), ("program", "pipeline"))
    compare_row("(c) scan 10*N / scan N", 10.5, scan(large), scan(small), ("10*N", "N"))
    copy = compare_deleting("(d) DUPLICATE / grep -l '^TYPE: Duplicate' | rm", small,
                            DELETE_DUPLICATES, 0.9)

    # The parallel peers.
    compare_row("(h) scan / xargs -P 8 head -c 512 floor", 1.3, scan(small),
                shell(small, PARALLEL_FLOOR), ("program", "parallel floor"))
    compare_row("(i) scan / rg '^AREA:' | sort | uniq -c", 0.5, scan(small),
                shell(small, RG_AREA_COUNT), ("program", "ripgrep pipeline"))
    compare_deleting("(j) DUPLICATE / rg -l '^TYPE: Duplicate' | xargs -P 8 rm", small,
                     RG_DELETE_DUPLICATES, 0.8)
    if drop_page_cache():
        compare_row("(k) cold cache: scan / rg '^AREA:' | sort | uniq -c", 0.8, scan(small),
                    shell(small, RG_AREA_COUNT), ("program", "ripgrep pipeline"),
                    drop_page_cache, lambda: "; page cache dropped before every run")
        # The rows after this one are of the warm scan (from a cold cache the readers read
        # batches together, into buffers of their own): a run reads each corpus back in.
        for corpus in (small, large, few):
            runner.program(corpus)
    else:
        row("(k) cold cache: scan / rg '^AREA:' | sort | uniq -c", "-", "<= 0.8", None,
            f"not measured: {DROP_CACHES} cannot be written here (needs root)")

    rss_small, rss_large, growth = [], [], []
    for pair in range(args.pairs):
        order = (small, large) if pair % 2 == 0 else (large, small)
        sizes = {corpus.count: max_rss_kib(runner, corpus, work) for corpus in order}
        rss_small.append(sizes[n])
        rss_large.append(sizes[10 * n])
        growth.append(sizes[10 * n] / sizes[n])
    peak = max(rss_small + rss_large)
    row("(e) peak RSS, MiB (largest run)", f"{peak / 1024:.2f}", "<= 6", peak <= 6 * 1024,
        f"medians: N {statistics.median(rss_small)} KiB, "
        f"10*N {statistics.median(rss_large)} KiB")
    ratio = statistics.median(growth)
    row("(e) peak RSS 10*N / N", f"{ratio:.3f}", "<= 1.10", ratio <= 1.10, "median of pairs")

    start_up = syscalls(runner, empty, work)
    per_message = (syscalls(runner, small, work) - start_up) / n
    row("(f) system calls per message", f"{per_message:.2f}", "<= 3.3", per_message <= 3.3,
        f"no options; start-up and end ({start_up} calls) subtracted")
    copy()
    per_message = (syscalls(runner, copy.corpus, work, ["DUPLICATE"]) - start_up) / n
    row("(f) system calls per message, DUPLICATE", f"{per_message:.2f}", "<= 3.9",
        per_message <= 3.9, f"fresh copy, {n - copy.corpus.remaining()} deleted")

    start_up = instructions(runner, empty, work)
    per_message = (instructions(runner, few, work) - start_up) / CALLGRIND_MESSAGES
    row("(g) user-space instructions per message", f"{per_message:.0f}", "<= 3000",
        per_message <= 3000, f"callgrind, {CALLGRIND_MESSAGES} messages, start-up subtracted")

    # The same comparisons on GEcho's own CR line ends, as context.
    compare_row("CR: scan / head -c 512 floor", None, scan(small_cr), shell(small_cr, FLOOR),
                ("program", "floor"))
    compare_row("CR: scan / grep -o CR AREA | sort | uniq -c", None, scan(small_cr),
                shell(small_cr, AREA_COUNT_CR), ("program", "pipeline"))
    compare_deleting("CR: DUPLICATE / grep -l 'TYPE: Duplicate' | rm", small_cr,
                     DELETE_DUPLICATES_CR, None)

    print()
    width = max(len(r[0]) for r in rows)
    print(f"{'measure':<{width}}  {'figure':>7}  {'target':<8}  verdict  detail")
    for label, figure, target, verdict, detail in rows:
        print(f"{label:<{width}}  {figure:>7}  {target:<8}  {verdict:<7}  {detail}")
    if args.summary:
        with open(args.summary, "a") as summary:
            for label, figure, target, verdict, _ in rows:
                summary.write(f"scan {label}\t{figure}\t{target}\t{verdict}\n")


if __name__ == "__main__":
    main()
