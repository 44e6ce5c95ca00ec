#!/usr/bin/env python3
"""Prints figures for the Hudson board scan of morvane: system calls, time and memory.

Two bases are built with make_hudson_base (N and N/10 messages; half on the bad board, a
third of those already deleted). Timed runs alternate in pairs after one untimed run, and the
median of the per-pair ratios is printed. Runs that delete work on a fresh copy of the base
every time (the copy is not timed). Program output goes to /dev/null. See bench/README.md.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import measure  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def fail(message):
    sys.exit("hudson_bench: " + message)


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--n", type=int, default=60000, help="messages in the large base")
    parser.add_argument("--pairs", type=int, default=7, help="timed pairs per comparison")
    parser.add_argument("--binary", default=os.path.join(REPO, "build", "morvane"))
    parser.add_argument("--make-base",
                        default=os.path.join(REPO, "build", "tools", "make_hudson_base"))
    parser.add_argument("--work", help="directory for the bases (default: a new one in /tmp)")
    parser.add_argument("--keep", action="store_true", help="keep the bases afterwards")
    parser.add_argument("--summary", help="also write each figure as a 'measure<TAB>figure' line here")
    args = parser.parse_args()
    if not 10 <= args.n <= 65000 or args.pairs < 1:
        parser.error("--n must be 10 to 65000 and --pairs at least 1")
    args.binary = os.path.abspath(args.binary)
    args.make_base = os.path.abspath(args.make_base)
    return args


class Base:
    """A GEcho system whose Hudson bad board holds half of `count` messages."""

    def __init__(self, root, count, make_base, binary):
        self.root = root
        self.binary = binary
        self.count = count
        subprocess.run([make_base, root, str(count)], check=True)
        self.msgbase = os.path.join(root, "c", "GECHO", "MSGBASE")
        self.pristine = self.msgbase + ".pristine"
        shutil.copytree(self.msgbase, self.pristine)
        self.work = os.path.join(root, "work")
        os.makedirs(self.work, exist_ok=True)
        # Live messages on the bad board: every other message, two thirds of those live.
        board = (count + 1) // 2
        self.scanned = board - board // 3

    def env(self):
        env = dict(os.environ)
        env["GE"] = "C:\\GECHO"
        env["MORVANE_DRIVE_C"] = os.path.join(self.root, "c")
        return env

    def restore(self):
        shutil.rmtree(self.msgbase)
        shutil.copytree(self.pristine, self.msgbase)

    def command(self, options):
        return [self.binary] + options

    def run(self, options, prefix=()):
        result = subprocess.run(list(prefix) + self.command(options), cwd=self.work,
                                env=self.env(), stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True)
        if result.returncode != 0:
            fail("morvane %s ended with %d" % (options, result.returncode))
        return result.stderr

    def active(self, msgbase=None):
        """The active total of MSGINFO.BBS."""
        with open(os.path.join(msgbase or self.msgbase, "MSGINFO.BBS"), "rb") as info:
            data = info.read(6)
        return data[4] | data[5] << 8

    def deleted(self):
        """Messages the last run deleted, by the active totals before and after it."""
        return self.active(self.pristine) - self.active()


def syscalls(base, options):
    """Total system calls of one run under strace -f -c, and the count per call name."""
    out = os.path.join(base.root, "strace.txt")
    if "DUPLICATE" in options:
        base.restore()
    base.run(options, ["strace", "-f", "-c", "-o", out])
    return measure.strace_counts(out)


def peak_rss_kib(base, options):
    if "DUPLICATE" in options:
        base.restore()
    return measure.peak_rss_kib(base.run(options, ["/usr/bin/time", "-v"]))


def main():
    args = parse_arguments()
    for tool in (args.binary, args.make_base, "/usr/bin/time"):
        if not os.access(tool, os.X_OK):
            fail(tool + " is not an executable file")
    if shutil.which("strace") is None:
        fail("strace is needed and not found")
    work = args.work or tempfile.mkdtemp(prefix="hudson-bench-")
    figures = []  # (measure, figure, target)
    try:
        large = Base(os.path.join(work, "large"), args.n, args.make_base, args.binary)
        small = Base(os.path.join(work, "small"), args.n // 10, args.make_base, args.binary)
        print("cores: %d; large base %d messages (%d scanned), small %d (%d scanned)"
              % (os.cpu_count(), large.count, large.scanned, small.count, small.scanned))

        scan_total, scan_calls = syscalls(large, [])
        kill_total, kill_calls = syscalls(large, ["DUPLICATE"])
        deleted = large.deleted()
        figures.append(("system calls per scanned message", "%.2f" % (scan_total / large.scanned),
                        "<= 0.5"))
        figures.append(("system calls per deleted message",
                        "%.2f" % ((kill_total - scan_total) / deleted), "<= 12"))
        print("system calls per scanned message: %.3f (%d in all; pread64 %d)  target <= 0.5"
              % (scan_total / large.scanned, scan_total, scan_calls.get("pread64", 0)))
        print("system calls per deleted message: %.3f (%d more for %d deletes; %s)  target <= 12"
              % ((kill_total - scan_total) / deleted, kill_total - scan_total, deleted,
                 ", ".join("%s %d" % (name, kill_calls[name] - scan_calls.get(name, 0))
                           for name in sorted(kill_calls)
                           if kill_calls[name] - scan_calls.get(name, 0) > 0)))

        # The copy before each deleting run is not timed: time only the run itself.
        ratio, large_time, small_time = measure.compare(
            args.pairs, lambda: large.run(["DUPLICATE"]), lambda: small.run(["DUPLICATE"]),
            large.restore, small.restore)
        figures.append(("time 10*N / N with DUPLICATE", "%.2f" % ratio, "<= 11"))
        print("time with DUPLICATE, %d against %d messages: ratio %.2f (%.4f s / %.4f s)"
              "  target <= 11 (linear is 10)"
              % (large.count, small.count, ratio, large_time, small_time))

        ratio, scan, cat = measure.compare(
            args.pairs, lambda: large.run([]),
            lambda: subprocess.run("cat MSG*.BBS > /dev/null", shell=True, cwd=large.msgbase,
                                   check=True))
        figures.append(("scan / cat MSG*.BBS", "%.2f" % ratio, ""))
        print("scan without options against cat MSG*.BBS > /dev/null on %d: ratio %.2f"
              " (%.4f s / %.4f s)" % (large.count, ratio, scan, cat))
        print("delete run against cat on %d: %.4f s / %.4f s"
              % (large.count, large_time, cat))

        for base in (small, large):
            with_kill, without = peak_rss_kib(base, ["DUPLICATE"]), peak_rss_kib(base, [])
            figures.append(("peak RSS MiB at %d" % base.count,
                            "%.2f" % (max(with_kill, without) / 1024), "<= 6"))
            print("peak RSS at %d messages: %d KiB with DUPLICATE, %d KiB without  target <= 6144"
                  % (base.count, with_kill, without))
        if args.summary:
            with open(args.summary, "a") as summary:
                for name, figure, target in figures:
                    summary.write("hudson %s\t%s\t%s\t\n" % (name, figure, target))
    finally:
        if not args.keep and not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
