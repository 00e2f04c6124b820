#!/usr/bin/env python3
"""Fault injection on the built twtune.

An update run is first traced plainly under strace to number its file-system
calls.  Then, one call at a time, the run is repeated with that call failing
(EIO, ENOSPC for a write) and again with the process killed as it makes that
call.  After each run the setup file must be a complete file that verifies:
the old image, or the new one once the final rename has been made.  A failed
run must print the message the tool gives for that step, exit with status 1
and leave no temporary file; a killed run may leave its temporary files, which
the next run that holds the lock must put right before anything else: the
backup then holds what it held before the killed run, or the setup file as
that run found it where that run's new file stands.  A run that then
completes removes every leftover.  A failed run leaves the backup as it was
before the run as well.

Usage: fault_injection_test.py TWTUNE MAKE_DEMO_SETUP [--strict]
Exits 77 (skipped) where strace is missing or cannot trace, unless --strict.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

SKIPPED = 77

SETUP = "SETUP.TW"
BACKUP = "SETUP.BAK"
RESPONSE = "PARAMS.RSP"
STALE = "SETUP.TW.twtune-Stale1"
TEMPORARY = re.compile(r"^SETUP\.TW\.twtune-(bak-)?[A-Za-z0-9]{6}$")

TRACED = ("open openat read write close fsync fdatasync link linkat rename renameat "
          "renameat2 unlink unlinkat fchmod fchown flock getdents64 faccessat faccessat2 "
          "flistxattr fgetxattr fsetxattr fremovexattr").split()

# The traced calls that name a file; the others take a descriptor.
NAMING = "open openat link linkat rename renameat renameat2 unlink unlinkat".split()

SETUP_SIZE = 14699
DATA_OFFSET, DATA_END = 11, 14695

# What the tool prints when a step fails.
CANT_LOCATE = "Can't locate setup file SETUP.TW\a\n"
CANT_OPEN_FOR_READING = "Can't open: SETUP.TW\n"
CANT_READ = "Can't read: SETUP.TW\n"
CANT_OPEN_RESPONSE = "Can't open response file PARAMS.RSP\a\n"
CANT_READ_RESPONSE = "Can't read response file\a\n"
CANT_DELETE_BACKUP = "Can't delete old backup file SETUP.BAK\a\n"
CANT_BACK_UP = "Can't rename SETUP.TW to SETUP.BAK\a\n"
CANT_OPEN_REPLACEMENT = "Can't open: SETUP.TW\a\n"
CANT_WRITE = "Can't write: SETUP.TW\a\n"


def register(data):
    """The checksum as the setup file keeps it: CRC-32 without the final complement."""
    return zlib.crc32(data) ^ 0xFFFFFFFF


def describe(image, harness):
    names = {None: "missing", harness.old: "the old file", harness.older: "the older backup",
             harness.new: "the new file"}
    return names.get(image, "of %d other bytes" % len(image or b""))


def verifies(image):
    little = lambda at: int.from_bytes(image[at:at + 4], "little")
    return (len(image) == SETUP_SIZE and image[:5] == b"ZiBo\0"
            and image[5:7] == b"\x00\x01"
            and little(7) == register(image[DATA_OFFSET:DATA_END])
            and little(DATA_END) == register(image[:DATA_END]))


class Scenario:
    """A directory to update, the arguments of the run and the faults always on."""

    def __init__(self, name, arguments, prior_backup=False, stale=False, no_links=False,
                 response=False):
        self.name = name
        self.arguments = arguments
        self.prior_backup = prior_backup
        self.stale = stale
        self.no_links = no_links  # hard links fail as on a file system without them
        self.response = response


SCENARIOS = [
    Scenario("fresh", [SETUP, "=RETRYDELAY:5"]),
    Scenario("old backup", [SETUP, "=RETRYDELAY:5"], prior_backup=True),
    Scenario("stale temporary", [SETUP, "=RETRYDELAY:5"], stale=True),
    Scenario("response file", [SETUP, "@" + RESPONSE], response=True),
    Scenario("copied backup", [SETUP, "=RETRYDELAY:5"], no_links=True),
]


class Call:
    """One traced call of the plain run, and what failing it must lead to."""

    def __init__(self, index, name, ordinal, text):
        self.index = index
        self.name = name
        self.ordinal = ordinal  # which call of this name, from 1, as strace's when= counts
        self.text = text
        self.outcome = None  # None: completes; otherwise the failure message
        self.output_through = None  # the failure message follows the lines up to this one
        self.setup_new = False  # the new file is in place when the failure is reported
        self.cleanup_skipped = False  # a stale temporary stays (no lock, or no listing)
        self.lost_stream = None  # the output stream whose write fails
        self.commits = False  # the rename that puts the new file in place
        self.leaves_temporary = False  # a clean-up that may fail: its temporary stays


LINE = re.compile(r"^\d+ +(\w+)\((.*)\) += (.*)$")


def parse_trace(path):
    calls, counts = [], {}
    with open(path, encoding="utf-8", errors="replace") as trace:
        for line in trace:
            match = LINE.match(line.rstrip("\n"))
            if not match or match.group(1) not in TRACED:
                continue
            name = match.group(1)
            counts[name] = counts.get(name, 0) + 1
            calls.append(Call(len(calls), name, counts[name], line.rstrip("\n")))
    return calls


def shape(text, directory):
    """A traced call without what differs from run to run: process, directory,
    unique names, addresses and pipes, and the result."""
    text = text.split(None, 1)[1].replace(directory, "DIR")
    if re.match(r"(read|write|getdents64|flistxattr|fgetxattr|fsetxattr|fremovexattr)\(", text):
        text = text.split(",", 1)[0]  # what a buffer holds is shown only once it is filled
    return re.sub(r"0x[0-9a-f]+|twtune-(bak-)?[A-Za-z0-9]{6}|pipe:\[\d+\]|\) += .*$", "", text)


def fd_path(text, directory):
    """The file the first descriptor argument leads to, relative to `directory`."""
    match = re.search(r"\(\d+<([^>]*)>", text)
    if not match:
        return None
    path = match.group(1)
    if path == directory:
        return "."
    prefix = directory + "/"
    return path[len(prefix):] if path.startswith(prefix) else None


def named_path(text):
    match = re.search(r'"([^"]*)"', text)
    return match.group(1) if match else None


class Classifier:
    """Walks the plain run's calls in order and tells what failing each must do."""

    def __init__(self, directory, normal_lines):
        self.directory = directory
        self.lines = normal_lines
        self.setup_opens = 0
        self.directory_held = False
        self.write_checked = False
        self.response_reads = 0
        self.backup_done = False
        self.copying = False
        self.renamed = False
        self.stale_removal = None  # where the plain run removes the stale temporary

    def through(self, prefix):
        for number, line in enumerate(self.lines):
            if line.startswith(prefix):
                return number + 1
        raise AssertionError("no output line starts with %r" % prefix)

    def before(self, prefix):
        return self.through(prefix) - 1

    def fail(self, call, message, lines, setup_new=False):
        call.outcome, call.output_through, call.setup_new = message, lines, setup_new

    def backup_failed(self, call):
        self.fail(call, CANT_BACK_UP, self.before("Old setup saved in"))

    def step_failed(self, call):
        """A step that belongs to the backup until it is in place, then to the save."""
        if self.backup_done:
            self.save_failed(call, CANT_WRITE)
        else:
            self.backup_failed(call)

    def save_failed(self, call, message):
        self.fail(call, message, self.through("Writing file"))

    def classify(self, call):
        text, name = call.text, call.name
        descriptor = fd_path(text, self.directory)
        path = named_path(text) if name in NAMING else None
        if name == "write" and re.search(r"write\([12]<", text):
            call.lost_stream = int(text[text.index("(") + 1])
            return True
        # The tool names its files relative to the directory it runs in; other
        # files (a dynamic loader's) are the runtime's, not the tool's steps.
        if path is not None and path.startswith("/") or path is None and descriptor is None:
            return False
        # A call relative to the held directory names its file; one on an
        # open file is named by the file.
        named = path or descriptor or ""
        # The new backup, or the old one kept aside, under a temporary name.
        backup_copy = named.startswith(SETUP + ".twtune-bak-")
        temporary = named.startswith(SETUP + ".twtune-") and not backup_copy  # the replacement
        if name in ("open", "openat"):
            creating = "O_CREAT" in text
            if path == SETUP and not creating:
                self.setup_opens += 1
                if self.setup_opens == 1:
                    # The one open that the lock, the read and the attributes
                    # all come from: without it nothing is locked or read.
                    call.cleanup_skipped = True
                    self.fail(call, CANT_OPEN_FOR_READING, self.through("Reading file"))
                else:
                    # The source of a copied backup, or of a new file's
                    # permissions and attributes.
                    self.copying = not self.backup_done
                    self.step_failed(call)
            elif path == BACKUP and not creating:
                self.backup_failed(call)  # the old backup, copied aside
            elif path == RESPONSE:
                self.fail(call, CANT_OPEN_RESPONSE, self.through("Updating item(s)"))
            elif backup_copy and creating:
                self.copying = True
                self.backup_failed(call)
            elif temporary and creating:
                self.save_failed(call, CANT_OPEN_REPLACEMENT)
            elif path == "." and "O_NONBLOCK" in text:
                # Listing the directory: finding what a killed run left, or
                # matching a name without regard to case.  Without the listing
                # the run goes on, and the leftovers stay.
                call.cleanup_skipped = True
            elif path == "." and not self.directory_held:
                # The setup file's directory, held for the whole run.
                self.directory_held = True
                self.fail(call, CANT_LOCATE, 0)
            else:
                raise AssertionError("unexpected call in the plain run: " + text)
        elif name == "read":
            if descriptor == RESPONSE:
                self.response_reads += 1
                if self.response_reads == 1:
                    self.fail(call, CANT_READ_RESPONSE, self.through("Reading response file"))
                else:
                    self.fail(call, CANT_READ_RESPONSE, self.before("Closing response file"))
            elif descriptor in (SETUP, BACKUP) and self.copying:
                self.backup_failed(call)
            elif descriptor == SETUP:
                self.fail(call, CANT_READ, self.through("Reading file"))
            else:
                raise AssertionError("unexpected call in the plain run: " + text)
        elif name == "write":
            if temporary:
                self.save_failed(call, CANT_WRITE)
            elif backup_copy:
                self.backup_failed(call)
            else:
                raise AssertionError("unexpected call in the plain run: " + text)
        elif name in ("fsync", "fdatasync"):
            if temporary:
                self.save_failed(call, CANT_WRITE)
            elif backup_copy:
                self.backup_failed(call)
            elif descriptor == ".":
                self.directory_sync(call)
            else:
                raise AssertionError("unexpected call in the plain run: " + text)
        elif name == "close":
            if temporary:
                self.save_failed(call, CANT_WRITE)
            elif backup_copy:
                self.backup_failed(call)
            # Closing what was only read or listed cannot fail a run.
        elif name in ("link", "linkat"):
            self.backup_failed(call)
        elif name in ("rename", "renameat", "renameat2"):
            if backup_copy:
                self.backup_failed(call)
            elif temporary:
                self.save_failed(call, CANT_WRITE)
                self.renamed = call.commits = True
            else:
                raise AssertionError("unexpected call in the plain run: " + text)
        elif name in ("unlink", "unlinkat"):
            if backup_copy and self.renamed:
                # The old backup kept aside goes once the new file is sure to
                # stay; where it cannot go, the next run takes it.
                call.leaves_temporary = True
            elif path == STALE:
                call.cleanup_skipped = True
                self.stale_removal = call.index
            else:
                raise AssertionError("unexpected call in the plain run: " + text)
        elif name in ("fchmod", "fsetxattr", "fremovexattr"):
            # What protects the file, given once the data is written.
            if temporary:
                self.save_failed(call, CANT_WRITE)
            else:
                self.backup_failed(call)
        elif name in ("flistxattr", "fgetxattr"):
            self.step_failed(call)  # reading what protects the file, to carry it over
        elif name in ("faccessat", "faccessat2"):
            self.backup_failed(call)  # whether this run may write the setup file
            self.write_checked = True
        elif name == "flock":
            call.cleanup_skipped = descriptor == SETUP  # the update lock
        elif name == "getdents64":
            # Finding stale temporaries, then the backup's name without regard
            # to case: without the listing the run goes on, and the stale
            # temporaries stay.  What a listing found before the read that
            # failed at its end is still dealt with.
            call.cleanup_skipped = "/* 0 entries */" not in text
        # fchown: a new file that cannot be given away keeps this run's owner.
        return True

    def directory_sync(self, call):
        """A directory flush: after the backup's link or copy, or after the rename."""
        if self.renamed:
            # The new file is taken back out of place: the old one is put back.
            self.fail(call, CANT_WRITE, self.through("Writing file"))
        else:
            self.backup_failed(call)
            if call.name in ("fsync", "fdatasync"):
                self.backup_done = True


class Run:
    def __init__(self, process, directory):
        self.status = process.returncode
        self.out = process.stdout.decode("latin-1")
        self.err = process.stderr.decode("latin-1")
        self.files = {name: open(os.path.join(directory, name), "rb").read()
                      for name in os.listdir(directory)
                      if os.path.isfile(os.path.join(directory, name))}


class Harness:
    def __init__(self, twtune, make_demo, work):
        self.twtune = os.path.abspath(twtune)
        self.work = work
        self.environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        # A sanitized build: the leak checker cannot work under a tracer.
        sanitizer = os.environ.get("ASAN_OPTIONS", "")
        self.environment["ASAN_OPTIONS"] = (sanitizer + ":" if sanitizer else "") + "detect_leaks=0"
        self.failures = []
        self.cases = 0
        demo = os.path.join(work, "demo.tw")
        subprocess.run([make_demo, demo], check=True)
        self.demo = open(demo, "rb").read()
        # A second image, one run away from the demo: the older backup.
        self.older = self.demo
        self.old = self.changed(self.demo, ["=RETRYDELAY:7"])

    def changed(self, image, parameters):
        directory = tempfile.mkdtemp(dir=self.work)
        self.write(directory, SETUP, image)
        subprocess.run([self.twtune, SETUP] + parameters, cwd=directory, env=self.environment,
                       check=True, capture_output=True)
        result = open(os.path.join(directory, SETUP), "rb").read()
        shutil.rmtree(directory)
        return result

    @staticmethod
    def write(directory, name, data):
        with open(os.path.join(directory, name), "wb") as file:
            file.write(data)

    def prepare(self, scenario):
        directory = tempfile.mkdtemp(dir=self.work)
        self.write(directory, SETUP, self.old)
        if scenario.prior_backup:
            self.write(directory, BACKUP, self.older)
        if scenario.stale:
            self.write(directory, STALE, b"left by a run that was killed")
        if scenario.response:
            self.write(directory, RESPONSE, b"=RETRYDELAY:5\n+clock\n")
        return directory

    def traced(self, scenario, directory, trace, fault=None):
        command = ["strace", "-f", "-y", "-qq", "-o", trace, "-e", "trace=" + ",".join(TRACED)]
        if scenario.no_links:
            command += ["-e", "inject=link,linkat:error=EXDEV"]
        if fault:
            command += ["-e", "inject=" + fault]
        command += [self.twtune] + scenario.arguments
        process = subprocess.run(command, cwd=directory, env=self.environment,
                                 capture_output=True, timeout=60)
        return Run(process, directory)

    def check(self, condition, case, what):
        if not condition:
            self.failures.append("%s: %s" % (case, what))
        return condition

    def run_scenario(self, scenario):
        directory = self.prepare(scenario)
        trace = os.path.join(self.work, "plain.trace")
        plain = self.traced(scenario, directory, trace)
        case = scenario.name + ", plain run"
        if not self.check(plain.status == 0 and plain.out.endswith("Done...\n"), case,
                          "status %d, output %r" % (plain.status, plain.out)):
            return
        self.new = plain.files[SETUP]
        self.check(verifies(self.new) and self.new != self.old, case, "no new image")
        self.normal_out, self.normal_err = plain.out, plain.err
        calls = parse_trace(trace)
        for call in calls:
            call.shape = shape(call.text, os.path.realpath(directory))
        shutil.rmtree(directory)
        classifier = Classifier(os.path.realpath(directory), plain.out.splitlines(True))
        faulted = [call for call in calls if classifier.classify(call)]
        self.stale_removal = classifier.stale_removal
        if scenario.stale and not self.check(self.stale_removal is not None, case,
                                             "the stale temporary stayed"):
            return
        for call in faulted:
            if scenario.no_links and call.name in ("link", "linkat"):
                continue  # already failing in every run of this scenario
            error = "ENOSPC" if call.name == "write" else "EIO"
            self.inject(scenario, calls, call, "%s:error=%s:when=%d" % (call.name, error,
                                                                        call.ordinal), False)
            self.inject(scenario, calls, call, "%s:signal=KILL:when=%d" % (call.name,
                                                                          call.ordinal), True)

    def inject(self, scenario, calls, call, fault, kill):
        self.cases += 1
        case = "%s, %s (%s)" % (scenario.name, fault, call.text.split(" ", 1)[1][:90])
        directory = self.prepare(scenario)
        trace = os.path.join(self.work, "fault.trace")
        run = self.traced(scenario, directory, trace, fault)
        self.check(self.hit(trace, os.path.realpath(directory), call, kill, scenario.no_links), case,
                   "the fault met another call")
        if kill:
            self.check_killed(scenario, calls, call, run, directory, case)
        else:
            self.check_failed(scenario, call, run, case)
        shutil.rmtree(directory)

    def hit(self, trace, directory, call, kill, always):
        """Whether the fault met the planned call (the same call, up to names made anew)."""
        lines = [line.rstrip("\n") for line in open(trace, encoding="utf-8", errors="replace")]
        if kill:
            calls = [line for line in lines if LINE.match(line)]
            ended = any("killed by SIGKILL" in line for line in lines)
            return ended and calls and shape(calls[-1], directory) == call.shape
        hits = [line for line in lines if line.endswith("(INJECTED)")
                and not (always and re.match(r"\d+ +link(at)?\(", line))]
        return len(hits) == 1 and shape(hits[0], directory) == call.shape

    def expected_prefix(self, call):
        lines = self.normal_out.splitlines(True)
        return "".join(lines[:call.output_through]) + call.outcome

    def check_failed(self, scenario, call, run, case):
        files = run.files
        if call.outcome is None:
            out = "" if call.lost_stream == 1 else self.normal_out
            err = "" if call.lost_stream == 2 else self.normal_err
            if call.lost_stream == 1:
                err += "twtune: the report on standard output was lost: No space left on device\n"
            self.check(run.status == 0, case, "status %d, not 0" % run.status)
            self.check(run.out == out, case, "output %r" % run.out)
            self.check(run.err == err, case, "errors %r" % run.err)
            self.check(files.get(SETUP) == self.new, case, "the setup file is not the new one")
            self.check(files.get(BACKUP) == self.old, case, "the backup is not the old file")
        else:
            self.check(run.status == 1, case, "status %d, not 1" % run.status)
            self.check(run.out == self.expected_prefix(call), case, "output %r" % run.out)
            self.check(run.err.startswith(self.normal_err + "twtune: "), case,
                       "no reason given: %r" % run.err)
            wanted = self.new if call.setup_new else self.old
            self.check(files.get(SETUP) == wanted, case, "the setup file is not the %s one"
                       % ("new" if call.setup_new else "old"))
        self.check(verifies(files.get(SETUP, b"")), case, "the setup file does not verify")
        backup = self.expected_backup(scenario, call)
        self.check(files.get(BACKUP) == backup, case, "the backup is %s" % describe(
            files.get(BACKUP), self))
        # A run that failed before it looked for stale temporaries, or that
        # could not take the lock or list the directory, leaves them alone.
        stale_stays = scenario.stale and call.index <= self.stale_removal and (
            call.cleanup_skipped or call.outcome is not None)
        allowed = {SETUP, BACKUP} | ({RESPONSE} if scenario.response else set())
        allowed |= {STALE} if stale_stays else set()
        if call.leaves_temporary:
            allowed |= {name for name in files if TEMPORARY.match(name)}
        extra = sorted(set(files) - allowed)
        self.check(not extra, case, "left behind: %s" % extra)
        if stale_stays:
            self.check(STALE in files, case, "a stale temporary went without the lock")

    def expected_backup(self, scenario, call):
        # A failed run leaves the backup path as it found it.
        if call.outcome is None:
            return self.old
        return self.older if scenario.prior_backup else None

    def check_killed(self, scenario, calls, call, run, directory, case):
        files = run.files
        self.check(run.status == -9, case, "status %d, not killed" % run.status)
        self.check("Done..." not in run.out, case, "Done... after a kill")
        renamed = any(c.commits and c.index < call.index for c in calls)
        wanted = self.new if renamed else self.old
        self.check(files.get(SETUP) == wanted and verifies(wanted), case,
                   "the setup file is not the complete %s one" % ("new" if renamed else "old"))
        backup = files.get(BACKUP)
        if backup is not None and backup != self.old:
            self.check(scenario.prior_backup and backup == self.older, case,
                       "the backup is %s" % describe(backup, self))
        if scenario.stale:
            stays = call.index <= self.stale_removal
            self.check((STALE in files) == stays, case, "the stale temporary %s"
                       % ("went" if stays else "stayed"))
        # Its own temporaries: the new backup or the old one kept aside, and
        # the new file.
        temporaries = [name for name in files if TEMPORARY.match(name) and name != STALE]
        self.check(len(temporaries) <= 3, case, "more than three temporaries: %s" % temporaries)
        allowed = {SETUP, BACKUP, STALE, RESPONSE} | set(temporaries)
        self.check(set(files) <= allowed, case, "left behind: %s" % sorted(set(files) - allowed))
        before = files.get(SETUP)
        # A run that holds the lock first puts right what the killed run
        # left; this one then fails on its parameter and changes nothing.
        probe = Scenario(scenario.name, [SETUP, "=NOSUCHITEM:1"], no_links=scenario.no_links)
        refused = self.traced(probe, directory, os.path.join(self.work, "next.trace"))
        self.check(refused.status == 1, case + ", refused run", "status %d" % refused.status)
        held_before = self.older if scenario.prior_backup else None
        expected = (self.old,) if renamed else (held_before, self.old)
        self.check(refused.files.get(BACKUP) in expected, case + ", refused run",
                   "the backup is %s" % describe(refused.files.get(BACKUP), self))
        if renamed or scenario.prior_backup:
            self.check(refused.files.get(BACKUP) == expected[0], case + ", refused run",
                       "the backup is %s, not %s" % (describe(refused.files.get(BACKUP), self),
                                                     describe(expected[0], self)))
        kept = sorted(name for name in refused.files if TEMPORARY.match(name))
        self.check(not kept, case + ", refused run", "left behind: %s" % kept)
        # The next run, without a fault of its own, completes.
        after = self.traced(scenario, directory, os.path.join(self.work, "next.trace"))
        case += ", next run"
        self.check(after.status == 0 and after.out.endswith("Done...\n"), case,
                   "status %d, output %r" % (after.status, after.out))
        self.check(after.files.get(SETUP) == self.new, case, "the setup file is not the new one")
        self.check(after.files.get(BACKUP) == before, case, "the backup is not the file it replaced")
        allowed = {SETUP, BACKUP} | ({RESPONSE} if scenario.response else set())
        extra = sorted(set(after.files) - allowed)
        self.check(not extra, case, "left behind: %s" % extra)


def strace_works():
    if shutil.which("strace") is None:
        return "strace is not installed"
    probe = subprocess.run(["strace", "-f", "-qq", "-o", os.devnull, "-e",
                            "inject=getpid:error=EIO", "true"], capture_output=True)
    if probe.returncode != 0:
        return "strace cannot trace here: " + probe.stderr.decode(errors="replace").strip()
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("twtune")
    parser.add_argument("make_demo_setup")
    parser.add_argument("--strict", action="store_true", help="fail instead of skipping")
    arguments = parser.parse_args()
    problem = strace_works()
    if problem:
        print("fault injection: " + problem)
        return 1 if arguments.strict else SKIPPED
    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="twtune-fault-")
    try:
        harness = Harness(arguments.twtune, arguments.make_demo_setup, work)
        for scenario in SCENARIOS:
            harness.run_scenario(scenario)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in harness.failures:
        print("FAILED " + failure)
    print("fault injection: %d faults injected in %.1f s" % (harness.cases,
                                                           time.monotonic() - started))
    failed = 1 if harness.failures else 0
    print("%d passed, %d failed" % (1 - failed, failed))
    return failed


if __name__ == "__main__":
    sys.exit(main())
