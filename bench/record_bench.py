#!/usr/bin/env python3
"""Prints what the run record (MORVANE_JSON) costs the BadMessage scan: time and peak memory.

A corpus of N messages (make_sample --corpus N: about 150 areas, 40 nodes, three refusal types,
so some 18,000 area, type and sender triples for the breakdown) is scanned without options, with
and without the record, in alternating pairs after one untimed run of each (the page cache stays
warm), with the default threads and with MORVANE_THREADS=1; the median of the per-pair ratios
is printed. Peak memory is GNU time's maximum resident set size, the median of the runs of each
side. Program output goes to /dev/null. See bench/README.md.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import measure  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def fail(message):
    sys.exit("record_bench: " + message)


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--n", type=int, default=200000, help="messages in the corpus")
    parser.add_argument("--pairs", type=int, default=9, help="timed pairs per comparison")
    parser.add_argument("--binary", default=os.path.join(REPO, "build", "morvane"))
    parser.add_argument("--make-sample", default=os.path.join(REPO, "build", "tools", "make_sample"))
    parser.add_argument("--work", help="directory for the corpus (default: a new one in /tmp)")
    parser.add_argument("--keep", action="store_true", help="keep the corpus afterwards")
    parser.add_argument("--summary", help="also write each figure as a 'measure<TAB>figure' line here")
    args = parser.parse_args()
    if args.n < 10 or args.pairs < 1:
        parser.error("--n must be at least 10 and --pairs at least 1")
    args.binary = os.path.abspath(args.binary)
    args.make_sample = os.path.abspath(args.make_sample)
    return args


class Corpus:
    def __init__(self, root, count, make_sample, binary):
        self.root = root
        self.binary = binary
        subprocess.run([make_sample, root, "--corpus", str(count)], check=True,
                       stdout=subprocess.DEVNULL)
        self.work = os.path.join(root, "work")
        os.makedirs(self.work, exist_ok=True)
        self.record = os.path.join(root, "record", "run.json")
        os.makedirs(os.path.dirname(self.record), exist_ok=True)

    def run(self, record, threads=None, prefix=()):
        env = dict(os.environ, GE="C:\\GECHO", MORVANE_DRIVE_C=os.path.join(self.root, "c"))
        env.pop("MORVANE_JSON", None)
        if record:
            env["MORVANE_JSON"] = self.record
        if threads:
            env["MORVANE_THREADS"] = str(threads)
        done = subprocess.run(list(prefix) + [self.binary], cwd=self.work, env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            fail("the run ended with %d: %s" % (done.returncode, done.stderr))
        return done.stderr


def main():
    args = parse_arguments()
    for tool in (args.binary, args.make_sample, "/usr/bin/time"):
        if not os.access(tool, os.X_OK):
            fail(tool + " is not an executable file")
    work = args.work or tempfile.mkdtemp(prefix="record-bench-")
    figures = []  # (measure, figure, target)
    try:
        corpus = Corpus(os.path.join(work, "corpus"), args.n, args.make_sample, args.binary)
        corpus.run(True)
        with open(corpus.record, encoding="utf-8") as text:
            record = json.load(text)
        print("cores: %d; %d messages, %d breakdown rows, record %.1f MB"
              % (os.cpu_count(), len(record["messages"]), len(record["breakdown"]),
                 os.path.getsize(corpus.record) / 1e6))
        for threads, name in ((None, "default threads"), (1, "MORVANE_THREADS=1")):
            ratio, with_record, without = measure.compare(
                args.pairs, lambda: corpus.run(True, threads), lambda: corpus.run(False, threads))
            figures.append(("record time ratio, %s" % name, "%.2f" % ratio, "<= 1.30"))
            print("time with the record / without, %s: %.2f (%.3f s / %.3f s)  target <= 1.30"
                  % (name, ratio, with_record, without))
        rss = {}
        for record_on in (True, False):
            rss[record_on] = statistics.median(
                measure.peak_rss_kib(corpus.run(record_on, None, ["/usr/bin/time", "-v"]))
                for _ in range(args.pairs))
        ratio = rss[True] / rss[False]
        figures.append(("record peak RSS ratio", "%.3f" % ratio, "<= 1.05"))
        print("peak RSS with the record / without: %.3f (%d KiB / %d KiB)  target <= 1.05"
              % (ratio, rss[True], rss[False]))
        if args.summary:
            with open(args.summary, "a") as summary:
                for name, figure, target in figures:
                    summary.write("%s\t%s\t%s\t\n" % (name, figure, target))
    finally:
        if not args.keep and not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
