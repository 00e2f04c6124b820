#!/usr/bin/env python3
"""Races on the built twtune: names swapped while an update run is under way.

Each case lays out a small tree (the sandbox, the directory the tool runs in)
and a name in it that another process swaps: a directory link flipped, a
directory renamed away and replaced, the setup file replaced, the backup's
name made a link to a file elsewhere, a link at the setup path flipped.  A
plain run under strace numbers the run's file-system calls; then, for each of
them, the run is repeated and paused right after that call (strace delivers
SIGSTOP there), the swap is made while it is stopped, and the run continues
(SIGCONT).  The swap also comes once before the run starts.

Whatever the moment, the outcome must be one that a run on a single file
explains: exit 0 with exactly the file it read and locked updated (its old
content with RetryDelay changed and the checksums resealed, its owner and
mode kept) and its backup beside it holding its old content, everything else
as the swap left it; or exit 1 with a reason on standard error and every file
as the swap left it, no temporary file behind.  A swap that comes after the
run has put its file in place may then undo the run's work, as it would after
any run.  Every regular file, directory and link below the sandbox, and one
file outside it, is compared by content, inode, mode and owner (links by
target).  Where the swap replaces the setup file's own name, a swap made
between the run's last look at that name and its rename is one that no check
made before the rename can see: there the swapped-in file may be replaced as
well, and the steps where that happened are listed.

Pausing is not timed: the run stops at the call and waits for SIGCONT, so a
loaded machine changes nothing but the running time.

Usage: race_test.py TWTUNE MAKE_DEMO_SETUP [--strict]
Exits 77 (skipped) where strace is missing or cannot trace, unless --strict.
The cases run as an unprivileged user are skipped unless run as root.
"""

import argparse
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import traceback
import zlib

SKIPPED = 77

SETUP = "SETUP.TW"
BACKUP = "SETUP.BAK"
TEMPORARY = re.compile(r"\.twtune-(?:bak-)?[A-Za-z0-9]{6}$")

SETUP_SIZE = 14699
DATA_OFFSET, DATA_END = 11, 14695
RETRY_BUSY, RETRY_DELAY = 1057, 1059
EDIT = ["=RetryDelay:5"]
EDITED_DELAY = 5

NOBODY = 65534  # the unprivileged user of the cases that need one
WAIT = 120  # seconds a run may take at most, paused or not, on a loaded machine

# Every call on a file or descriptor is numbered; the pauses come after those
# that touch the sandbox.
TRACE = "trace=%file,%desc"
LINE = re.compile(r"^(\d+) +(\w+)\((.*)$")
STOPPED = re.compile(r"^(\d+) +--- stopped by SIGSTOP ---$", re.M)


def register(data):
    """The checksum as the setup file keeps it: CRC-32 without the final complement."""
    return zlib.crc32(data) ^ 0xFFFFFFFF


def sealed(image):
    image = bytearray(image)
    image[7:11] = register(bytes(image[DATA_OFFSET:DATA_END])).to_bytes(4, "little")
    image[DATA_END:SETUP_SIZE] = register(bytes(image[:DATA_END])).to_bytes(4, "little")
    return bytes(image)


def with_byte(image, offset, value):
    image = bytearray(image)
    image[offset] = value
    return sealed(image)


class Entry:
    """What a name is: its kind, and the facts that must stay (None: any)."""

    def __init__(self, kind, data=None, inode=None, mode=None, uid=None, target=None):
        self.kind, self.data, self.inode = kind, data, inode
        self.mode, self.uid, self.target = mode, uid, target


def snapshot(base):
    """Every name below `base`, links not followed, keyed by its path from `base`."""
    entries = {}
    for root, directories, files in os.walk(base):
        for name in directories + files:
            path = os.path.join(root, name)
            key = os.path.relpath(path, base)
            facts = os.lstat(path)
            common = dict(inode=facts.st_ino, mode=stat.S_IMODE(facts.st_mode), uid=facts.st_uid)
            if stat.S_ISLNK(facts.st_mode):
                entries[key] = Entry("link", target=os.readlink(path))
            elif stat.S_ISDIR(facts.st_mode):
                entries[key] = Entry("dir", **common)
            elif stat.S_ISREG(facts.st_mode):
                with open(path, "rb") as file:
                    entries[key] = Entry("file", data=file.read(), **common)
            else:
                entries[key] = Entry("other", **common)
    return entries


class Rename:
    """`mv src dst` inside the sandbox."""

    def __init__(self, source, destination):
        self.source, self.destination = source, destination

    def on_disk(self, box, base):
        os.rename(os.path.join(box, self.source), os.path.join(box, self.destination))

    def on_snapshot(self, entries, base):
        source, destination = "box/" + self.source, "box/" + self.destination
        moved = {}
        for key in list(entries):
            if key == destination or key.startswith(destination + "/"):
                del entries[key]
        for key in list(entries):
            if key == source or key.startswith(source + "/"):
                moved[destination + key[len(source):]] = entries.pop(key)
        entries.update(moved)

    def __str__(self):
        return "mv %s %s" % (self.source, self.destination)


class Relink:
    """`path` made a symbolic link to `target` in one step (a new link renamed over it);
    "{base}" in the target stands for the directory that holds the sandbox."""

    def __init__(self, path, target):
        self.path, self.target = path, target

    def on_disk(self, box, base):
        staged = os.path.join(box, self.path + ".swap")
        os.symlink(self.target.format(base=base), staged)
        os.rename(staged, os.path.join(box, self.path))

    def on_snapshot(self, entries, base):
        entries["box/" + self.path] = Entry("link", target=self.target.format(base=base))

    def __str__(self):
        return "ln -sfn %s %s" % (self.target, self.path)


class Case:
    """A tree to update through `argument`, the swap made in it, and the setup
    files a run may read: `primary` is the one a run without a swap updates,
    `others` those a swap may bring to the setup path.  `link_dir`: where the
    setup path is a symbolic link, the directory holding it, where the backup
    may be made instead of beside the file.  `swaps_name`: the swap replaces
    the setup file's own name.  `user`: the swap is made by an unprivileged
    user, in a tree of that user's, and `secret` a root-only file the user
    tries to have the run write."""

    def __init__(self, name, lay_out, argument, swap, primary, others=(), link_dir=None,
                 swaps_name=False, user=False, secret=None):
        self.name, self.lay_out, self.argument, self.swap = name, lay_out, argument, swap
        self.primary, self.others, self.link_dir = primary, list(others), link_dir
        self.swaps_name, self.user, self.secret = swaps_name, user, secret


class Tree:
    """Lays out a sandbox; each setup file is marked with its own number (its
    RetryDelay and RetryBusy), so that the file a run read can be told from its
    updated content as well as its old."""

    def __init__(self, base, images):
        self.base, self.images = base, images

    def path(self, name):
        return os.path.join(self.base, name)

    def dir(self, name, mode=0o755, uid=0):
        os.makedirs(self.path(name), exist_ok=True)
        self.own(name, mode, uid)

    def setup(self, name, marker, mode=0o644, uid=0):
        with open(self.path(name), "wb") as file:
            file.write(self.images.original(marker))
        self.own(name, mode, uid)

    def own(self, name, mode, uid):
        os.chmod(self.path(name), mode)
        if os.geteuid() == 0:  # only the cases run as root give files away
            os.chown(self.path(name), uid, uid)

    def link(self, name, target):
        os.symlink(target, self.path(name))


def lay_out_flipped_directory(tree):
    tree.dir("box/node1")
    tree.setup("box/node1/SETUP.TW", 11)
    tree.setup("box/node1/SETUP.BAK", 21)
    tree.dir("box/node2")
    tree.setup("box/node2/SETUP.TW", 12, mode=0o640)
    tree.link("box/current", "node1")


def lay_out_replaced_directory(tree):
    tree.dir("box/node")
    tree.setup("box/node/SETUP.TW", 11)
    tree.dir("box/other")
    tree.setup("box/other/SETUP.TW", 12, mode=0o640)
    tree.setup("box/other/SETUP.BAK", 22)


def lay_out_replaced_upper_directory(tree):
    tree.dir("box/site/node")
    tree.setup("box/site/node/SETUP.TW", 11)
    tree.dir("box/othersite/node")
    tree.setup("box/othersite/node/SETUP.TW", 12, mode=0o640)


def lay_out_replaced_file(tree):
    tree.dir("box/node")
    tree.setup("box/node/SETUP.TW", 11)
    tree.setup("box/node/SETUP.NEW", 12, mode=0o640)
    tree.setup("box/node/SETUP.BAK", 21)


def lay_out_swapped_backup(tree):
    tree.dir("box/node")
    tree.setup("box/node/SETUP.TW", 11)
    tree.setup("box/node/SETUP.BAK", 21)


def lay_out_flipped_setup_link(tree):
    tree.dir("box/node")
    tree.dir("box/real1")
    tree.setup("box/real1/SETUP.TW", 11)
    tree.dir("box/real2")
    tree.setup("box/real2/SETUP.TW", 12, mode=0o640)
    tree.link("box/node/SETUP.TW", "../real1/SETUP.TW")


def lay_out_user_file(tree):
    tree.dir("box/user", uid=NOBODY)
    tree.setup("box/user/SETUP.TW", 11, uid=NOBODY)
    tree.dir("box/secret", mode=0o700)
    tree.setup("box/secret/SETUP.TW", 13, mode=0o600)


def lay_out_user_directory(tree):
    tree.dir("box/user", uid=NOBODY)
    tree.dir("box/user/node", uid=NOBODY)
    tree.setup("box/user/node/SETUP.TW", 11, uid=NOBODY)
    tree.dir("box/secret", mode=0o700)
    tree.setup("box/secret/SETUP.TW", 13, mode=0o600)


CASES = [
    Case("directory link flipped", lay_out_flipped_directory, "current/SETUP.TW",
         [Relink("current", "node2")], "box/node1/SETUP.TW", ["box/node2/SETUP.TW"]),
    Case("directory renamed away and replaced", lay_out_replaced_directory, "node/SETUP.TW",
         [Rename("node", "node.old"), Rename("other", "node")], "box/node/SETUP.TW",
         ["box/other/SETUP.TW"]),
    Case("upper directory renamed away and replaced", lay_out_replaced_upper_directory,
         "site/node/SETUP.TW", [Rename("site", "site.old"), Rename("othersite", "site")],
         "box/site/node/SETUP.TW", ["box/othersite/node/SETUP.TW"]),
    Case("setup file replaced", lay_out_replaced_file, "node/SETUP.TW",
         [Rename("node/SETUP.NEW", "node/SETUP.TW")], "box/node/SETUP.TW",
         ["box/node/SETUP.NEW"], swaps_name=True),
    Case("backup made a link to a file outside", lay_out_swapped_backup, "node/SETUP.TW",
         [Relink("node/SETUP.BAK", "{base}/outside/victim")], "box/node/SETUP.TW"),
    Case("setup link flipped", lay_out_flipped_setup_link, "node/SETUP.TW",
         [Relink("node/SETUP.TW", "../real2/SETUP.TW")], "box/real1/SETUP.TW",
         ["box/real2/SETUP.TW"], link_dir="box/node"),
    Case("unprivileged: setup file made a link to a root-only file", lay_out_user_file,
         "user/SETUP.TW", [Relink("user/SETUP.TW", "../secret/SETUP.TW")],
         "box/user/SETUP.TW", link_dir="box/user", swaps_name=True, user=True,
         secret="box/secret/SETUP.TW"),
    Case("unprivileged: directory made a link to a root-only directory",
         lay_out_user_directory, "user/node/SETUP.TW",
         [Rename("user/node", "user/node.old"), Relink("user/node", "../secret")],
         "box/user/node/SETUP.TW", user=True, secret="box/secret/SETUP.TW"),
]


class Images:
    """The setup files' contents: each original marked with a number, and what
    a run makes of it."""

    def __init__(self, demo):
        self.demo = demo
        self.names = {}

    def original(self, marker):
        image = with_byte(with_byte(self.demo, RETRY_DELAY, marker), RETRY_BUSY, marker)
        self.names[image] = "original %d" % marker
        self.names[self.updated(image)] = "original %d updated" % marker
        return image

    @staticmethod
    def updated(image):
        return with_byte(image, RETRY_DELAY, EDITED_DELAY)

    def describe(self, entry):
        if entry is None:
            return "missing"
        if entry.kind == "link":
            return "a link to %s" % entry.target
        if entry.kind != "file":
            return "a " + entry.kind
        return self.names.get(entry.data, "%d other bytes" % len(entry.data))


class Call:
    """One traced call of the plain run."""

    def __init__(self, index, name, ordinal, text):
        self.index, self.name, self.ordinal, self.text = index, name, ordinal, text


def read_text(path):
    """What strace has written so far ("" before it has made the file)."""
    try:
        with open(path, encoding="utf-8", errors="replace") as file:
            return file.read()
    except FileNotFoundError:
        return ""


def parse_trace(path):
    calls, counts = [], {}
    with open(path, encoding="utf-8", errors="replace") as trace:
        for line in trace:
            match = LINE.match(line.rstrip("\n"))
            if not match:
                continue
            name = match.group(2)
            counts[name] = counts.get(name, 0) + 1
            calls.append(Call(len(calls), name, counts[name], line.rstrip("\n")))
    return calls


def shape(text, base):
    """A traced call without what differs from run to run."""
    text = text.split(None, 1)[1].replace(base, "BASE")
    if re.match(r"(read|write|pread64|pwrite64|getdents64|flistxattr|fgetxattr|fsetxattr)\(",
                text):
        text = text.split(",", 1)[0]  # what a buffer holds is shown only once it is filled
    text = re.sub(r"\.twtune-(?:bak-)?[A-Za-z0-9]{6}", ".twtune-XXXXXX", text)
    return re.sub(r"0x[0-9a-f]+|\) += .*$", "", text)


def touches_sandbox(call, base):
    """Whether a call names a file in the sandbox (relative names are, the run
    starts there) or acts on a descriptor of one.  Starting the program is not
    one of the run's steps."""
    if re.match(r"\d+ +execve(at)?\(", call.text):
        return False
    if "<%s/" % base in call.text or "<%s>" % base in call.text:
        return True
    return any(not path.startswith("/") or path.startswith(base + "/")
               for path in re.findall(r'"([^"]*)"', call.text.split(") = ")[0])
               if path) and not re.match(r"\d+ +(read|write)\(", call.text)


SETUP_NAME = r'"(?:[^"]*/)?SETUP\.TW"'


class Landmarks:
    """Where in the plain run the setup file is opened for the lock, where the
    lock is settled (the look at the name after the lock, which tells the
    file locked is still the one named: before it, a file swapped in is the
    one the run goes on with), where the run last looks at its name, and
    where the new file takes its place."""

    def __init__(self, calls, base):
        self.lock_open = self.settled = self.check = self.commit = None
        lock_call = None
        for call in calls:
            if not touches_sandbox(call, base):
                continue
            if self.lock_open is None and re.match(
                    r"\d+ +(flock\(|fcntl\(\d+<[^>]*>, F_(OFD_)?SETLKW?)", call.text):
                lock_call = call.index
                descriptor = re.match(r"\d+ +\w+\((\d+)<", call.text).group(1)
                for earlier in reversed(calls[:call.index]):
                    if re.search(r"\) += %s<" % descriptor, earlier.text):
                        self.lock_open = earlier.index
                        break
            elif lock_call is not None and self.settled is None and \
                    re.search(SETUP_NAME, call.text):
                self.settled = call.index
            if re.match(r"\d+ +rename(at2?)?\(", call.text) and re.search(
                    r'"(?:[^"]*/)?SETUP\.TW\.twtune-(?:bak-)?[A-Za-z0-9]{6}".*' + SETUP_NAME, call.text):
                self.commit = call.index
        if self.commit is not None:
            self.check = max((call.index for call in calls[:self.commit]
                              if re.search(SETUP_NAME, call.text)), default=None)

    def in_window(self, after):
        """Whether a pause after call `after` falls between the last look at the
        setup name and the rename that puts the new file in its place."""
        return (self.check is not None and self.commit is not None
                and self.check <= after < self.commit)


class Outcome:
    def __init__(self, status, out, err, entries):
        self.status, self.out, self.err, self.entries = status, out, err, entries


class Harness:
    def __init__(self, twtune, make_demo, work):
        self.twtune = os.path.abspath(twtune)
        self.work = work
        self.environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        # A sanitized build: the leak checker cannot work under a tracer.
        sanitizer = os.environ.get("ASAN_OPTIONS", "")
        self.environment["ASAN_OPTIONS"] = (sanitizer + ":" if sanitizer else "") + "detect_leaks=0"
        self.failures = []
        self.window = []  # the steps where the swapped-in file was replaced
        self.banner = ""  # what a plain run writes to standard error
        self.runs = 0
        demo = os.path.join(work, "demo.tw")
        subprocess.run([make_demo, demo], check=True)
        with open(demo, "rb") as file:
            self.images = Images(file.read())
        self.base = os.path.join(work, "run")
        self.out_path = os.path.join(work, "out.txt")
        self.err_path = os.path.join(work, "err.txt")

    # The sandbox ------------------------------------------------------------

    def prepare(self, case):
        """A fresh sandbox for `case`, and a file outside it that must not change."""
        if os.path.exists(self.base):
            shutil.rmtree(self.base)
        tree = Tree(self.base, self.images)
        tree.dir("box", mode=0o755)
        os.chmod(self.base, 0o755)
        tree.dir("outside")
        tree.setup("outside/victim", 31)
        case.lay_out(tree)
        return os.path.join(self.base, "box")

    def swap(self, case, box):
        """Makes the case's swap, as the unprivileged user where the case says so."""
        if not case.user:
            for operation in case.swap:
                operation.on_disk(box, self.base)
            return True
        child = os.fork()
        if child == 0:
            try:
                os.setgroups([])
                os.setresgid(NOBODY, NOBODY, NOBODY)
                os.setresuid(NOBODY, NOBODY, NOBODY)
                for operation in case.swap:
                    operation.on_disk(box, self.base)
                os._exit(0)
            except BaseException:
                traceback.print_exc()
                os._exit(1)
        return os.waitpid(child, 0)[1] == 0

    def swapped(self, case, entries):
        entries = dict(entries)
        for operation in case.swap:
            operation.on_snapshot(entries, self.base)
        return entries

    # Running ----------------------------------------------------------------

    def command(self, case, trace, pause=None):
        command = ["strace", "-f", "-y", "-qq", "-o", trace, "-e", TRACE]
        if pause is not None:
            command += ["-e", "inject=%s:signal=SIGSTOP:when=%d" % (pause.name, pause.ordinal)]
        return command + [self.twtune, case.argument] + EDIT

    def start(self, command, box, trace):
        # A trace left by the run before must not be taken for this one's.
        if os.path.exists(trace):
            os.remove(trace)
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            return subprocess.Popen(command, cwd=box, env=self.environment, stdout=out,
                                    stderr=err, stdin=subprocess.DEVNULL)

    def finish(self, process):
        """Waits for the run; None where it does not end."""
        try:
            process.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            return None
        with open(self.out_path, "rb") as out, open(self.err_path, "rb") as err:
            return Outcome(process.returncode, out.read().decode("latin-1"),
                           err.read().decode("latin-1"), snapshot(self.base))

    def run_plain(self, case, box, trace):
        self.runs += 1
        return self.finish(self.start(self.command(case, trace), box, trace))

    def run_paused(self, case, box, trace, pause, expected_shape):
        """Runs the tool, stopped right after the call `pause`, makes the swap
        while it is stopped and lets it go on.  Returns the outcome and any
        trouble of the harness's own."""
        self.runs += 1
        process = self.start(self.command(case, trace, pause), box, trace)
        try:
            return self.pause_and_swap(case, box, trace, process, expected_shape)
        finally:
            # Should the harness itself fail, no stopped run is left behind.
            if process.poll() is None:
                process.kill()
                process.wait()

    def pause_and_swap(self, case, box, trace, process, expected_shape):
        deadline = time.monotonic() + WAIT
        stopped = None
        while stopped is None:
            stopped = STOPPED.search(read_text(trace))
            if stopped is None:
                if process.poll() is not None or time.monotonic() > deadline:
                    if process.poll() is None:
                        process.kill()
                    process.wait()
                    return None, "the run was never paused"
                time.sleep(0.002)
        troubles = []
        calls = parse_trace(trace)
        if not calls or shape(calls[-1].text, self.base) != expected_shape:
            troubles.append("the pause met another call: %s" % (calls[-1].text if calls else None))
        if not self.swap(case, box):
            troubles.append("the swap failed")
        tracee = int(stopped.group(1))
        # The run goes on at SIGCONT; it is sent again until the tracer has
        # seen it, should the first one come before the stop is complete.
        while True:
            try:
                os.kill(tracee, signal.SIGCONT)
            except ProcessLookupError:
                break
            try:
                process.wait(timeout=1)
                break
            except subprocess.TimeoutExpired:
                if "--- SIGCONT" in read_text(trace):
                    break
                if time.monotonic() > deadline:
                    break
        outcome = self.finish(process)
        if outcome is None:
            troubles.append("the run did not end")
        return outcome, "; ".join(troubles)

    # Expectations -----------------------------------------------------------

    def backup_dirs(self, case, path):
        return [os.path.dirname(path)] + ([case.link_dir] if case.link_dir else [])

    def updated(self, entries, path, source, case):
        """`entries` with the file at `path` updated from `source` and its backup made:
        one expectation for each place the backup may be."""
        results = []
        for directory in self.backup_dirs(case, path):
            result = dict(entries)
            result[path] = Entry("file", data=self.images.updated(source.data), mode=source.mode,
                                 uid=source.uid)
            result[os.path.join(directory, BACKUP)] = Entry("file", data=source.data)
            results.append(result)
        return results

    def success_expectations(self, case, before, after_call, landmarks):
        """The outcomes of a run that exits 0, each with what explains it."""
        swapped = self.swapped(case, before)
        # Once the run has locked a file and found it still named, it may
        # update that one only.
        settled = landmarks.settled if landmarks.settled is not None else landmarks.lock_open
        opened = after_call is not None and settled is not None and after_call >= settled
        readable = [case.primary] if opened else [case.primary] + case.others + (
            [case.secret] if case.secret else [])
        expectations = []
        for path in readable:
            source = before[path]
            # The swap came first, then the run updated the file wherever it now is.
            for where, entry in swapped.items():
                if entry.kind == "file" and entry.inode == source.inode and \
                        os.path.basename(where) == SETUP:
                    expectations += [("the run after the swap", e)
                                     for e in self.updated(swapped, where, source, case)]
        source = before[case.primary]
        # The run had put its file in place when the swap came.
        for updated in self.updated(before, case.primary, source, case):
            expectations.append(("the swap after the run", self.swapped(case, updated)))
        # The swap fell between the run's last look at the name and its rename.
        if case.swaps_name and after_call is not None and landmarks.in_window(after_call):
            expectations += [("the swap inside the check-to-rename window", e)
                             for e in self.updated(swapped, case.primary, source, case)]
        return expectations

    def differences(self, found, expected):
        lines = []
        for key in sorted(set(found) | set(expected)):
            have, want = found.get(key), expected.get(key)
            if have is None or want is None or have.kind != want.kind:
                same = False
            elif want.kind == "link":
                same = have.target == want.target
            else:
                same = all(getattr(want, fact) is None or getattr(have, fact) == getattr(want, fact)
                           for fact in ("data", "inode", "mode", "uid"))
            if not same:
                lines.append("%s is %s%s, not %s%s" % (
                    key, self.images.describe(have), self.facts(have, want),
                    self.images.describe(want), self.facts(want, have)))
        return lines

    @staticmethod
    def facts(entry, other):
        """The facts of `entry` that tell it from `other` where the content does not."""
        if entry is None or other is None or entry.kind == "link":
            return ""
        shown = ["%s %s" % (fact, oct(getattr(entry, fact)) if fact == "mode" else
                            getattr(entry, fact))
                 for fact in ("inode", "mode", "uid")
                 if getattr(entry, fact) is not None and getattr(other, fact) is not None
                 and getattr(entry, fact) != getattr(other, fact)]
        return " (%s)" % ", ".join(shown) if shown else ""

    # Checking ---------------------------------------------------------------

    def check(self, case, label, before, outcome, after_call, landmarks):
        if outcome.status == 0:
            expectations = self.success_expectations(case, before, after_call, landmarks)
            explained = [why for why, expected in expectations
                         if not self.differences(outcome.entries, expected)]
            if not explained:
                closest = min((self.differences(outcome.entries, e) for _, e in expectations),
                              key=len)
                self.fail(label, "exit 0, but no run on one file explains the files: "
                          + "; ".join(closest))
            elif explained == ["the swap inside the check-to-rename window"]:
                self.window.append(after_call)
            if "Done..." not in outcome.out:
                self.fail(label, "exit 0 without Done...: %r" % outcome.out)
        elif outcome.status == 1:
            if outcome.err == self.banner or not outcome.err.strip():
                self.fail(label, "exit 1 with no reason on standard error")
            left = sorted(key for key in outcome.entries if TEMPORARY.search(key))
            if left:
                self.fail(label, "exit 1 left temporaries behind: %s" % ", ".join(left))
            changed = [line for line in self.differences(outcome.entries,
                                                         self.swapped(case, before))
                       if not TEMPORARY.search(line.split(" ", 1)[0])]
            if changed:
                self.fail(label, "exit 1, but files changed: " + "; ".join(changed))
        else:
            self.fail(label, "exit %d; errors %r" % (outcome.status, outcome.err[-300:]))

    def fail(self, step, what):
        self.failures.append((step, what))

    def report(self):
        """The failures of a case, those that differ only in the step they
        followed (up to inodes and temporary names) shown once."""
        groups = {}
        for step, what in self.failures:
            key = re.sub(r"inode \d+|\.twtune-(?:bak-)?[A-Za-z0-9]{6}", "", what)
            groups.setdefault(key, []).append((step, what))
        for members in groups.values():
            step, what = members[0]
            print("FAILED %s: %s" % (step, what))
            if len(members) > 1:
                print("       the same after %d further calls: %s" % (
                    len(members) - 1, ", ".join(re.match(r"after call (\d+)", later).group(1)
                                                if later.startswith("after call") else later
                                                for later, _ in members[1:])))

    # A case -----------------------------------------------------------------

    def run_case(self, case):
        box = self.prepare(case)
        before = snapshot(self.base)
        trace = os.path.join(self.work, "plain.trace")
        plain = self.run_plain(case, box, trace)
        if plain is None:
            self.fail("plain run", "the run did not end")
            return 0
        self.banner = plain.err
        expected = self.updated(before, case.primary, before[case.primary], case)
        if plain.status != 0 or all(self.differences(plain.entries, e) for e in expected):
            self.fail("plain run", "status %d, %s; errors %r" % (
                plain.status, "; ".join(min((self.differences(plain.entries, e)
                                             for e in expected), key=len)), plain.err))
            return 0
        calls = parse_trace(trace)
        landmarks = Landmarks(calls, self.base)
        if landmarks.lock_open is None or landmarks.commit is None:
            self.fail("plain run", "no lock or no rename of the new file "
                      "found in the trace")
            return 0
        pauses = [call for call in calls if touches_sandbox(call, self.base)]

        # The swap before the run: the run must simply follow the names as they are.
        box = self.prepare(case)
        before = snapshot(self.base)
        if not self.swap(case, box):
            self.fail("before the run", "the swap failed")
        outcome = self.run_plain(case, box, os.path.join(self.work, "paused.trace"))
        if outcome is None:
            self.fail("before the run", "the run did not end")
        else:
            self.check(case, "before the run", before, outcome, None, landmarks)

        for call in pauses:
            box = self.prepare(case)
            before = snapshot(self.base)
            step = "after call %d %s" % (call.index, shape(call.text, self.base)[:100])
            outcome, trouble = self.run_paused(case, box, os.path.join(self.work, "paused.trace"),
                                               call, shape(call.text, self.base))
            if trouble:
                self.fail(step, "harness: " + trouble)
            if outcome is not None:
                self.check(case, step, before, outcome, call.index, landmarks)
        return len(pauses) + 1


def pause_works():
    """Why strace cannot pause a process after a call here, or None."""
    if shutil.which("strace") is None:
        return "strace is not installed"
    work = tempfile.mkdtemp(prefix="twtune-race-probe-")
    trace = os.path.join(work, "probe.trace")
    try:
        process = subprocess.Popen(
            ["strace", "-f", "-qq", "-o", trace, "-e", "trace=getppid", "-e",
             "inject=getppid:signal=SIGSTOP:when=1", sys.executable, "-c",
             "import os; os.getppid()"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and process.poll() is None:
            stopped = STOPPED.search(read_text(trace))
            if stopped:
                os.kill(int(stopped.group(1)), signal.SIGCONT)
                break
            time.sleep(0.01)
        try:
            _, err = process.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
            return "a process paused by strace did not go on"
        if process.returncode != 0 or not stopped:
            return "strace cannot pause a process here: " + err.decode(errors="replace").strip()
        return None
    except OSError as error:
        return "strace cannot run here: %s" % error
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("twtune")
    parser.add_argument("make_demo_setup")
    parser.add_argument("--strict", action="store_true", help="fail instead of skipping")
    arguments = parser.parse_args()
    problem = pause_works()
    if problem:
        print("race: " + problem)
        return 1 if arguments.strict else SKIPPED
    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="twtune-race-")
    os.chmod(work, 0o755)  # the unprivileged user reaches the sandbox through it
    root = os.geteuid() == 0
    failed_cases = []
    try:
        harness = Harness(arguments.twtune, arguments.make_demo_setup, work)
        for case in CASES:
            if case.user and not root:
                print("race: %s: skipped (needs root)" % case.name)
                continue
            harness.failures, harness.window = [], []
            case_started = time.monotonic()
            steps = harness.run_case(case)
            print("race: %s (%s): %d swaps, %d failed (%.1f s)" % (
                case.name, "; ".join(map(str, case.swap)), steps, len(harness.failures),
                time.monotonic() - case_started))
            harness.report()
            if harness.window:
                print("note: swaps after calls %s came between the run's last look at the "
                      "setup name and its rename; the swapped-in file was replaced there"
                      % ", ".join(map(str, harness.window)))
            if harness.failures:
                failed_cases.append(case.name)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("race: %d runs in %.1f s" % (harness.runs, time.monotonic() - started))
    print("%d cases failed%s" % (len(failed_cases), ": " + ", ".join(failed_cases)
                                 if failed_cases else ""))
    return 1 if failed_cases else 0


if __name__ == "__main__":
    sys.exit(main())
