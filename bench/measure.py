"""The measurements both benchmarks take: alternating timed pairs, the strace -c summary and the
peak memory GNU time reports."""

import re
import statistics
import sys
import time


def timed(action):
    start = time.perf_counter()
    action()
    return time.perf_counter() - start


def compare(pairs, first, second, prepare_first=lambda: None, prepare_second=None):
    """Median of time(first) / time(second) over alternating pairs, after one warm-up each, and
    each side's median time. The prepare step before each run (the second side's defaults to the
    first's) is not timed."""
    prepare = {first: prepare_first, second: prepare_second or prepare_first}
    for action in (first, second):
        prepare[action]()
        action()
    ratios, first_times, second_times = [], [], []
    for pair in range(pairs):
        order = (first, second) if pair % 2 == 0 else (second, first)
        times = {}
        for action in order:
            prepare[action]()
            times[action] = timed(action)
        first_times.append(times[first])
        second_times.append(times[second])
        ratios.append(times[first] / times[second])
    return (statistics.median(ratios), statistics.median(first_times),
            statistics.median(second_times))


def strace_counts(report):
    """The total of system calls in the `strace -c -o report` summary, and the count per call."""
    calls, total = {}, None
    with open(report) as text:
        for line in text:
            fields = line.split()
            if fields and fields[-1] == "total":
                total = int(fields[3])
            elif len(fields) >= 5 and fields[0][0].isdigit():
                calls[fields[-1]] = int(fields[3])
    if total is None:
        sys.exit("no total line in the strace -c summary " + report)
    return total, calls


def peak_rss_kib(time_report):
    """The peak resident memory in the text of `/usr/bin/time -v`."""
    match = re.search(r"Maximum resident set size \(kbytes\): (\d+)", time_report)
    if match is None:
        sys.exit("no 'Maximum resident set size' in the output of /usr/bin/time -v")
    return int(match.group(1))
