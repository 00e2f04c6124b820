#!/usr/bin/env python3
"""Fault injection on the built twtune over restores and generation shifts.

Each case is an update run that moves several files at once: --restore, which
swaps the setup file and its backup, --restore N, and a save that keeps
earlier generations (SETUP.B01, SETUP.B02) and moves them on.  Its plain run
is traced under strace to number its file-system calls; then, one call at a
time, the run is repeated with that call failing (EIO, ENOSPC for a write) and
again with the process killed as it makes that call.

A failed run exits 1 with every name as it was, or 0 with every name as the
plain run left it, and leaves no temporary file.  A killed run leaves each name
holding what it held before or what the run gives it, never anything else; the
next run that holds the lock (one that then fails on its parameter) puts all of
them right: as before the run where its new setup file never took its place,
else as after it, with no temporary file left.  A run of the case then
completes.

Usage: rotation_fault_test.py TWTUNE MAKE_DEMO_SETUP [--strict]
Exits 77 (skipped) where strace is missing or cannot trace, unless --strict.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fault_injection_test as base  # noqa: E402

SETUP, BACKUP = "SETUP.TW", "SETUP.BAK"
GENERATIONS = ["SETUP.B01", "SETUP.B02"]
NAMES = [SETUP, BACKUP] + GENERATIONS


class Case:
    def __init__(self, name, arguments, before, no_links=False):
        self.name = name
        self.arguments = [SETUP] + arguments
        self.before = before  # what each name holds, None where it is missing
        self.no_links = no_links


class Harness:
    def __init__(self, twtune, make_demo, work):
        self.twtune = os.path.abspath(twtune)
        self.work = work
        self.environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        sanitizer = os.environ.get("ASAN_OPTIONS", "")
        self.environment["ASAN_OPTIONS"] = (sanitizer + ":" if sanitizer else "") + "detect_leaks=0"
        self.failures = []
        self.faults = 0
        demo = os.path.join(work, "demo.tw")
        subprocess.run([make_demo, demo], check=True)
        self.old = open(demo, "rb").read()
        self.other = self.changed(self.old, ["=RETRYDELAY:9"])

    def changed(self, image, parameters):
        directory = tempfile.mkdtemp(dir=self.work)
        self.place(directory, {SETUP: image})
        subprocess.run([self.twtune, SETUP] + parameters, cwd=directory, env=self.environment,
                       check=True, capture_output=True)
        result = open(os.path.join(directory, SETUP), "rb").read()
        shutil.rmtree(directory)
        return result

    def cases(self):
        old, other = self.old, self.other
        return [
            Case("restore", ["--restore"], {SETUP: old, BACKUP: other}),
            Case("restore, copied", ["--restore"], {SETUP: old, BACKUP: other}, no_links=True),
            Case("restore 2", ["--keep", "2", "--restore", "2"],
                 {SETUP: old, BACKUP: b"b0", "SETUP.B01": b"b1", "SETUP.B02": other}),
            Case("two generations moved on", ["--keep", "2", "=RETRYDELAY:5"],
                 {SETUP: old, BACKUP: b"b0", "SETUP.B01": b"b1", "SETUP.B02": b"b2"}),
            Case("a generation made, copied", ["--keep", "3", "=RETRYDELAY:5"],
                 {SETUP: old, BACKUP: b"b0", "SETUP.B01": b"b1"}, no_links=True),
        ]

    @staticmethod
    def place(directory, files):
        for name, data in files.items():
            if data is not None:
                with open(os.path.join(directory, name), "wb") as file:
                    file.write(data)

    def traced(self, case, directory, trace, arguments=None, fault=None):
        command = ["strace", "-f", "-y", "-qq", "-o", trace, "-e", "trace=" + ",".join(base.TRACED)]
        if case.no_links:
            command += ["-e", "inject=link,linkat:error=EXDEV"]
        if fault:
            command += ["-e", "inject=" + fault]
        command += [self.twtune] + (arguments or case.arguments)
        process = subprocess.run(command, cwd=directory, env=self.environment,
                                 capture_output=True, timeout=60)
        return base.Run(process, directory)

    def check(self, condition, case, what):
        if not condition:
            self.failures.append("%s: %s" % (case, what))
        return condition

    @staticmethod
    def state(run):
        return {name: run.files.get(name) for name in NAMES}

    @staticmethod
    def temporaries(run):
        return sorted(name for name in run.files if ".twtune-" in name)

    def run_case(self, case):
        directory = tempfile.mkdtemp(dir=self.work)
        self.place(directory, case.before)
        trace = os.path.join(self.work, "plain.trace")
        plain = self.traced(case, directory, trace)
        real = os.path.realpath(directory)
        shutil.rmtree(directory)
        if not self.check(plain.status == 0 and plain.out.endswith("Done...\n"), case.name,
                          "plain run: status %d, output %r" % (plain.status, plain.out)):
            return
        before = {name: case.before.get(name) for name in NAMES}
        after = self.state(plain)
        self.check(after[SETUP] != before[SETUP], case.name, "the plain run changed nothing")
        for call in base.parse_trace(trace):
            path = base.named_path(call.text) if call.name in base.NAMING else None
            descriptor = base.fd_path(call.text, real)
            # Only the tool's own files: not the runtime's, not the streams.
            if path is not None and path.startswith("/") or path is None and descriptor is None:
                continue
            if case.no_links and call.name in ("link", "linkat"):
                continue
            error = "ENOSPC" if call.name == "write" else "EIO"
            label = "%s, %s #%d (%s)" % (case.name, call.name, call.ordinal,
                                          call.text.split(" ", 1)[1][:80])
            self.inject(case, "%s:error=%s:when=%d" % (call.name, error, call.ordinal),
                        call, before, after, label + ", failing")
            self.inject(case, "%s:signal=KILL:when=%d" % (call.name, call.ordinal),
                        call, before, after, label + ", killed")

    def inject(self, case, fault, call, before, after, label):
        self.faults += 1
        directory = tempfile.mkdtemp(dir=self.work)
        self.place(directory, case.before)
        trace = os.path.join(self.work, "fault.trace")
        run = self.traced(case, directory, trace, fault=fault)
        state = self.state(run)
        if "KILL" in fault:
            self.check(run.status == -9, label, "status %d, not killed" % run.status)
            for name in NAMES:
                self.check(state[name] in (before[name], after[name]), label,
                           "%s holds %d other bytes" % (name, len(state[name] or b"")))
            saved = state[SETUP] == after[SETUP]
            refused = self.traced(case, directory, trace, [SETUP, "=NOSUCHITEM:1"])
            self.check(refused.status == 1, label, "the refused run: status %d" % refused.status)
            self.check(self.state(refused) == (after if saved else before), label,
                       "the refused run left the names %s" % ("not as after" if saved else
                                                              "not as before"))
            self.check(not self.temporaries(refused), label,
                       "the refused run left %s" % self.temporaries(refused))
            if not saved:
                again = self.traced(case, directory, trace)
                self.check(again.status == 0 and self.state(again) == after, label,
                           "the next run: status %d" % again.status)
                self.check(not self.temporaries(again), label, "the next run left behind: %s"
                           % self.temporaries(again))
        else:
            wanted = after if run.status == 0 else before
            self.check(run.status in (0, 1), label, "status %d" % run.status)
            self.check(state == wanted, label, "exit %d, yet the names are not as %s"
                       % (run.status, "after" if run.status == 0 else "before"))
            if call.name not in ("unlink", "unlinkat"):
                self.check(not self.temporaries(run), label,
                           "left behind: %s" % self.temporaries(run))
        shutil.rmtree(directory)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("twtune")
    parser.add_argument("make_demo_setup")
    parser.add_argument("--strict", action="store_true", help="fail instead of skipping")
    arguments = parser.parse_args()
    problem = base.strace_works()
    if problem:
        print("rotation fault injection: " + problem)
        return 1 if arguments.strict else base.SKIPPED
    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="twtune-rotation-")
    try:
        harness = Harness(arguments.twtune, arguments.make_demo_setup, work)
        for case in harness.cases():
            harness.run_case(case)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in harness.failures:
        print("FAILED " + failure)
    print("rotation fault injection: %d faults injected in %.1f s"
          % (harness.faults, time.monotonic() - started))
    return 1 if harness.failures else 0


if __name__ == "__main__":
    sys.exit(main())
