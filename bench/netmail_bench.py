#!/usr/bin/env python3
"""Prints figures for the netmails of morvane: the time to write them into a netmail directory
that already holds many messages, against an empty one and against crashmail tossing as many.

A GEcho system is made with make_sample; its BadMessage directory gets S duplicates, each from
a node of its own, so that `morvane N-SYSOP` writes one notice per node, and its netmail
directory F old messages (or none). Crashmail, the peer, tosses a packet of S netmails into the
same directory. Every timed run starts from the same files: the BadMessage directory and the
packet are put back and the new netmails removed before it (not timed). Timed runs alternate in
pairs after one untimed run of each, and the median of the per-pair ratios is printed. See
bench/README.md.
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import measure  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HEADER = bytes(b"Joe".ljust(36, b"\0") + b"All".ljust(36, b"\0")).ljust(190, b"\0")


def fail(message):
    sys.exit("netmail_bench: " + message)


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--senders", type=int, default=302, help="notices a run writes (S)")
    parser.add_argument("--files", type=int, default=50000, help="old netmails there (F)")
    parser.add_argument("--pairs", type=int, default=5, help="timed pairs per comparison")
    parser.add_argument("--binary", default=os.path.join(REPO, "build", "morvane"))
    parser.add_argument("--make-sample", default=os.path.join(REPO, "build", "tools", "make_sample"))
    parser.add_argument("--work", help="directory for the systems (default: a new one in /tmp)")
    parser.add_argument("--summary", help="also write each figure as a 'measure<TAB>figure' line here")
    args = parser.parse_args()
    if not 1 <= args.senders <= 30000 or args.files < 0 or args.pairs < 1:
        parser.error("--senders must be 1 to 30000, --files at least 0, --pairs at least 1")
    args.binary = os.path.abspath(args.binary)
    args.make_sample = os.path.abspath(args.make_sample)
    return args


def sender(n):
    return 300 + n // 100, n % 100 + 1


def packet(senders):
    """A type-2 packet from 2:280/7 to 2:280/99 with one netmail for the tosser per sender."""
    head = bytearray(58)
    struct.pack_into("<HHHHH", head, 0, 7, 99, 1993, 11, 21)
    struct.pack_into("<HHH", head, 18, 2, 280, 280)
    struct.pack_into("<HH", head, 34, 2, 2)
    messages = b""
    for n in range(1, senders + 1):
        messages += (struct.pack("<HHHHHHH", 2, 7, 99, 280, 280, 1, 0) +
                     b"21 Dec 93  14:05:33\0Tosser\0Node %d\0Hi\0" % n +
                     b"\x01INTL 2:280/99 2:280/7\rA netmail of the peer, number %d.\r\0" % n)
    return bytes(head) + messages + b"\0\0"


class System:
    """A GEcho system with `files` old netmails and `senders` duplicates to notify."""

    def __init__(self, root, files, senders, args):
        self.root, self.binary = root, args.binary
        subprocess.run([args.make_sample, root], check=True, stdout=subprocess.DEVNULL)
        gecho = os.path.join(root, "c", "GECHO")
        self.netmail, self.bad = os.path.join(gecho, "NETMAIL"), os.path.join(gecho, "BAD")
        self.work, self.cm = os.path.join(root, "work"), os.path.join(root, "cm")
        for folder in (self.netmail, self.bad):
            shutil.rmtree(folder)
            os.makedirs(folder)
        for n in range(2, files + 2):
            with open(os.path.join(self.netmail, "%d.msg" % n), "wb") as out:
                out.write(HEADER + b"old\r")
        self.originals = {}
        for n in range(1, senders + 1):
            text = "FROM: 2:%d/%d\rTYPE: Duplicate\rAREA:ECHO.%d\r" % (sender(n) + (n,))
            self.originals["%d.MSG" % n] = HEADER + text.encode()
        self.old = set(os.listdir(self.netmail))
        for folder in ("work", "cm/in", "cm/out", "cm/tmp", "cm/pkt"):
            os.makedirs(os.path.join(root, folder), exist_ok=True)
        self.prefs = os.path.join(root, "cm.prefs")
        with open(self.prefs, "w") as prefs:
            prefs.write("".join('%s "%s/%s"\n' % (key, self.cm, folder) for key, folder in (
                ("INBOUND", "in"), ("OUTBOUND", "out"), ("TEMPDIR", "tmp"),
                ("CREATEPKTDIR", "tmp"), ("PACKETDIR", "pkt"))) +
                'SYSOP "Tosser"\nLOGFILE "%s.log"\nSTATSFILE "%s.stats"\nDUPEFILE "%s.dupes" 200\n'
                'DEFAULTZONE 2\nAKA 2:280/99\nNETMAIL "NETMAIL" 2:280/99 MSG "%s"\n'
                % (self.cm, self.cm, self.cm, self.netmail))
        self.packet = packet(senders)

    def restore(self):
        for name in set(os.listdir(self.netmail)) - self.old:
            os.remove(os.path.join(self.netmail, name))
        for name, data in self.originals.items():
            with open(os.path.join(self.bad, name), "wb") as out:
                out.write(data)
        with open(os.path.join(self.cm, "in", "00000001.pkt"), "wb") as out:
            out.write(self.packet)

    def new_netmails(self):
        return len(set(os.listdir(self.netmail)) - self.old)

    def morvane(self, options=("N-SYSOP",)):
        subprocess.run([self.binary, *options], cwd=self.work, check=True,
                       stdout=subprocess.DEVNULL,
                       env=dict(os.environ, GE="C:\\GECHO",
                                MORVANE_DRIVE_C=os.path.join(self.root, "c")))

    def crashmail(self):
        subprocess.run(["crashmail", "SETTINGS", self.prefs, "TOSS", "NOSECURITY"], check=True,
                       cwd=self.root, stdout=subprocess.DEVNULL)


def main():
    args = parse_arguments()
    for tool in (args.binary, args.make_sample):
        if not os.access(tool, os.X_OK):
            fail(tool + " is not an executable file")
    if shutil.which("crashmail") is None:
        fail("crashmail is needed and not found")
    work = args.work or tempfile.mkdtemp(prefix="netmail-bench-")
    figures = []  # (measure, figure, target)
    try:
        full = System(os.path.join(work, "full"), args.files, args.senders, args)
        empty = System(os.path.join(work, "empty"), 0, args.senders, args)
        full.restore()
        full.morvane()
        written = full.new_netmails()
        full.restore()
        full.crashmail()
        tossed = full.new_netmails()
        print("cores: %d; %d netmails written by morvane, %d tossed by crashmail, into %d old"
              " messages or none" % (os.cpu_count(), written, tossed, args.files))

        ratio, full_time, empty_time = measure.compare(
            args.pairs, full.morvane, empty.morvane, full.restore, empty.restore)
        figures.append(("time into F old / into none", "%.2f" % ratio, "<= 1.5"))
        print("morvane N-SYSOP into %d old messages against none: ratio %.2f (%.4f s / %.4f s)"
              "  target <= 1.5" % (args.files, ratio, full_time, empty_time))

        # What the notices cost: N-SYSOP against DUPLICATE, which scans and deletes the same
        # messages and writes the report instead; against crashmail tossing as many netmails.
        _, notify, duplicate = measure.compare(args.pairs, full.morvane,
                                               lambda: full.morvane(["DUPLICATE"]), full.restore)
        _, _, toss = measure.compare(args.pairs, full.morvane, full.crashmail, full.restore)
        ours, theirs = (notify - duplicate) / written, toss / tossed
        figures.append(("ms per netmail, morvane / crashmail TOSS",
                        "%.3f / %.3f" % (ours * 1000, theirs * 1000), ""))
        print("per netmail into %d old messages: morvane %.3f ms (N-SYSOP %.4f s less DUPLICATE"
              " %.4f s, over %d), crashmail TOSS %.3f ms (%.4f s over %d)"
              % (args.files, ours * 1000, notify, duplicate, written, theirs * 1000, toss, tossed))
        if args.summary:
            with open(args.summary, "a") as summary:
                for name, figure, target in figures:
                    summary.write("netmail %s\t%s\t%s\t\n" % (name, figure, target))
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
