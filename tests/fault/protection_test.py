#!/usr/bin/env python3
"""What protects the setup file stays: end-to-end cases on the built twtune.

Each case makes a directory, runs the tool (as root, or as another user and
group through setpriv, which takes numeric ids that no account needs to
have), and compares its status, what it said and what the files became:
the access list, owner, group, mode, file capabilities and set-id bits of
the new file; which backup a run uses; what a dry run says beside the run;
and a stop request (SIGTERM, sent by strace) as the run makes each call of
its save.  A case that needs what this machine lacks (root, setfacl, setcap,
chattr, an ext4 or similar file system) is skipped with its reason.

Usage: protection_test.py TWTUNE MAKE_DEMO_SETUP
Exits 77 (skipped) when nothing could run.
"""

import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile

SKIPPED = 77
USER, GROUP, OTHER_GROUP, STRANGER = 3000, 100, 2000, 4000


class Cases:
    def __init__(self, twtune, make_demo):
        self.twtune = os.path.abspath(twtune)
        self.make_demo = os.path.abspath(make_demo)
        self.failures = []
        self.skips = []
        self.ran = 0
        self.work = tempfile.mkdtemp(prefix="twtune-protection-")
        os.chmod(self.work, 0o755)

    def directory(self, name):
        path = os.path.join(self.work, name)
        os.makedirs(path)
        return path

    def setup_file(self, directory, name="SETUP.TW", mode=0o660, owner=None):
        path = os.path.join(directory, name)
        subprocess.run([self.make_demo, path], check=True, capture_output=True)
        # The owner first: a change of owner clears set-id bits.
        if owner:
            os.chown(path, *owner)
        os.chmod(path, mode)
        return path

    def run(self, directory, arguments, user=None, wait=True):
        command = [self.twtune] + arguments
        if user:
            uid, gid = user
            command = ["setpriv", "--reuid=%d" % uid, "--regid=%d" % gid, "--clear-groups"] + command
        process = subprocess.run(command, cwd=directory, capture_output=True, timeout=60,
                                 env={"PATH": os.environ.get("PATH", "/usr/bin:/bin")})
        return process.returncode, process.stdout.decode("latin-1"), process.stderr.decode("latin-1")

    def check(self, case, condition, what):
        if not condition:
            self.failures.append("%s: %s" % (case, what))

    def skip(self, case, why):
        self.skips.append("%s: %s" % (case, why))

    @staticmethod
    def tool(name):
        return shutil.which(name) is not None

    @staticmethod
    def output(command):
        return subprocess.run(command, capture_output=True, text=True).stdout

    def temporaries(self, directory):
        return [name for name in os.listdir(directory) if ".twtune-" in name]

    # --- the cases ------------------------------------------------------

    def default_access_list(self):
        case = "a directory's default access list"
        if not self.tool("setfacl"):
            return self.skip(case, "no setfacl")
        directory = self.directory("acl")
        setup = self.setup_file(directory)
        if subprocess.run(["setfacl", "-d", "-m", "u:%d:rw" % STRANGER, directory],
                          capture_output=True).returncode != 0:
            return self.skip(case, "the file system has no access lists")
        self.ran += 1
        status, _, err = self.run(directory, ["SETUP.TW", "=RetryDelay:9"])
        self.check(case, status == 0, "status %d: %s" % (status, err))
        listing = self.output(["getfacl", "-c", setup])
        self.check(case, "user:%d" % STRANGER not in listing, "the new file lets in %d:\n%s"
                   % (STRANGER, listing))
        self.check(case, stat.S_IMODE(os.stat(setup).st_mode) == 0o660,
                   "mode %o" % stat.S_IMODE(os.stat(setup).st_mode))

    def group_not_kept(self):
        case = "a group the runner cannot keep"
        directory = self.directory("group")
        os.chown(directory, USER, GROUP)
        setup = self.setup_file(directory, owner=(USER, OTHER_GROUP))
        self.ran += 1
        status, _, err = self.run(directory, ["SETUP.TW", "=RetryDelay:9"], user=(USER, GROUP))
        facts = os.stat(setup)
        self.check(case, status == 0, "status %d: %s" % (status, err))
        self.check(case, (facts.st_uid, facts.st_gid) == (USER, GROUP),
                   "owner %d:%d" % (facts.st_uid, facts.st_gid))
        self.check(case, stat.S_IMODE(facts.st_mode) == 0o600,
                   "mode %o: group %d gains access" % (stat.S_IMODE(facts.st_mode), GROUP))
        said = "twtune: SETUP.TW: group %d lost its rw- access, which group %d is not given\n" % (
            OTHER_GROUP, GROUP)
        self.check(case, said in err, "not said which group lost what: %r" % err)

    def set_id_bits(self):
        case = "a set-group-ID bit the runner cannot keep"
        directory = self.directory("setid")
        os.chown(directory, USER, GROUP)
        setup = self.setup_file(directory, mode=0o2660, owner=(USER, OTHER_GROUP))
        before = open(setup, "rb").read()
        self.ran += 1
        status, out, err = self.run(directory, ["SETUP.TW", "=RetryDelay:9"], user=(USER, GROUP))
        self.check(case, status == 1, "status %d" % status)
        self.check(case, out.endswith("Can't write: SETUP.TW\a\n"), "output %r" % out)
        self.check(case, open(setup, "rb").read() == before, "the setup file changed")
        self.check(case, not self.temporaries(directory), "left behind: %s"
                   % self.temporaries(directory))
        case = "set-id bits kept by root"
        directory = self.directory("setid-root")
        setup = self.setup_file(directory, mode=0o6660, owner=(USER, OTHER_GROUP))
        status, _, err = self.run(directory, ["SETUP.TW", "=RetryDelay:9"])
        self.check(case, status == 0, "status %d: %s" % (status, err))
        self.check(case, stat.S_IMODE(os.stat(setup).st_mode) == 0o6660,
                   "mode %o" % stat.S_IMODE(os.stat(setup).st_mode))

    def capabilities(self):
        case = "file capabilities"
        if not (self.tool("setcap") and self.tool("getcap")):
            return self.skip(case, "no setcap (libcap2-bin)")
        directory = self.directory("caps")
        setup = self.setup_file(directory, mode=0o755)
        if subprocess.run(["setcap", "cap_net_raw+ep", setup], capture_output=True).returncode:
            return self.skip(case, "the file system keeps no capabilities")
        self.ran += 1
        status, _, err = self.run(directory, ["SETUP.TW", "=RetryDelay:9"])
        self.check(case, status == 0, "status %d: %s" % (status, err))
        self.check(case, "cap_net_raw" in self.output(["getcap", setup]), "capability dropped")

    def backup_names(self):
        case = "a setup path that begins with a blank"
        directory = self.directory("blank")
        for name in (" node", "node"):
            os.makedirs(os.path.join(directory, name))
            self.setup_file(os.path.join(directory, name))
        self.ran += 1
        status, out, err = self.run(directory, [" node/SETUP.TW", "=RetryDelay:2"])
        self.check(case, status == 0, "status %d: %s" % (status, err))
        self.check(case, "Old setup saved in  NODE/SETUP.BAK\n" in out, "output %r" % out)
        self.check(case, os.path.exists(os.path.join(directory, " node", "SETUP.BAK")),
                   "no backup beside the file")
        self.check(case, not os.path.exists(os.path.join(directory, "node", "SETUP.BAK")),
                   "a backup in the other directory")
        case = "two setup files that share a backup name"
        directory = self.directory("shared")
        for name in ("SETUP.TW", "SETUP.CFG"):
            self.setup_file(directory, name)
        runs = [subprocess.Popen(["sh", "-c", "for i in 1 2 3 4 5 6 7 8; do %s %s =RetryDelay:$i"
                                  " >/dev/null || echo failed; done" % (self.twtune, name)],
                                 cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                for name in ("SETUP.TW", "SETUP.CFG")]
        said = [run.communicate()[0].decode() for run in runs]
        self.check(case, not any("failed" in text for text in said), "a run failed")
        self.check(case, not self.temporaries(directory), "left behind: %s"
                   % self.temporaries(directory))

    def sticky_directory(self):
        case = "another user's backup in a sticky directory"
        directory = self.directory("sticky")
        os.chmod(directory, 0o1777)
        setup = self.setup_file(directory, mode=0o666, owner=(USER, GROUP))
        backup = self.setup_file(directory, "SETUP.BAK", mode=0o666, owner=(STRANGER, GROUP))
        before = open(backup, "rb").read()
        self.ran += 1
        results = [self.run(directory, ["SETUP.TW", option, "=RetryDelay:9"] if option else
                            ["SETUP.TW", "=RetryDelay:9"], user=(USER, GROUP))
                   for option in ("--dry-run", None)]
        for (status, out, err), what in zip(results, ("dry run", "run")):
            self.check(case, status == 1, "%s: status %d" % (what, status))
            self.check(case, out.endswith("Can't rename SETUP.TW to SETUP.BAK\a\n"),
                       "%s: output %r" % (what, out))
            self.check(case, err.endswith("SETUP.BAK: Operation not permitted\n"),
                       "%s: errors %r" % (what, err))
        self.check(case, open(backup, "rb").read() == before, "the backup changed")
        self.check(case, not self.temporaries(directory), "left behind: %s"
                   % self.temporaries(directory))

    def dry_runs(self):
        directory = self.directory("dry")
        os.chmod(directory, 0o777)
        self.setup_file(directory, mode=0o644)
        cases = [("a file the runner may not write", (USER, GROUP), None,
                  "Can't rename SETUP.TW to SETUP.BAK\a\n")]
        backup_directory = self.directory("dry-bakdir")
        self.setup_file(backup_directory)
        os.makedirs(os.path.join(backup_directory, "SETUP.BAK"))
        cases.append(("a directory named like the backup", None, backup_directory,
                      "Can't delete old backup file SETUP.BAK\a\n"))
        if self.tool("chattr"):
            immutable = self.directory("dry-immutable")
            self.setup_file(immutable)
            backup = self.setup_file(immutable, "SETUP.BAK")
            if subprocess.run(["chattr", "+i", backup], capture_output=True).returncode == 0:
                cases.append(("an immutable backup", None, immutable,
                              "Can't rename SETUP.TW to SETUP.BAK\a\n"))
            else:
                self.skip("an immutable backup", "the file system has no immutable flag")
        else:
            self.skip("an immutable backup", "no chattr")
        for case, user, where, message in cases:
            self.ran += 1
            where = where or directory
            dry = self.run(where, ["SETUP.TW", "--dry-run", "=RetryDelay:9"], user=user)
            real = self.run(where, ["SETUP.TW", "=RetryDelay:9"], user=user)
            self.check(case, dry[0] == real[0] == 1, "status %d, run %d" % (dry[0], real[0]))
            self.check(case, dry[1].endswith(message) and real[1].endswith(message),
                       "dry run %r, run %r" % (dry[1], real[1]))
            reasons = [[line for line in err.splitlines() if line.startswith("twtune: ")]
                       for err in (dry[2], real[2])]
            self.check(case, reasons[0] == reasons[1], "reasons differ: %r" % reasons)
        if self.tool("chattr"):
            for name in os.listdir(os.path.join(self.work, "dry-immutable")):
                subprocess.run(["chattr", "-i", os.path.join(self.work, "dry-immutable", name)],
                               capture_output=True)

    # The calls of a save, from the backup's to the new file's: a stop
    # request that arrives right after any of them waits for the save's end.
    SAVE_CALLS = [("linkat", 1), ("renameat2", 1), ("fsync", 1), ("fchown", 1), ("fchmod", 1),
                  ("fsync", 2), ("renameat", 1), ("fsync", 3), ("unlinkat", 1)]

    def stop_request_during_save(self):
        if not self.tool("strace"):
            return self.skip("SIGTERM during a save", "no strace")
        for call, when in self.SAVE_CALLS:
            self.stop_request_after(call, when)

    def stop_request_after(self, call, when):
        case = "SIGTERM after %s #%d of a save" % (call, when)
        directory = self.directory("signal-%s-%d" % (call, when))
        setup = self.setup_file(directory)
        backup = self.setup_file(directory, "SETUP.BAK")
        subprocess.run([self.twtune, "SETUP.TW", "=RetryDelay:3"], cwd=directory,
                       capture_output=True, check=True)
        old = open(setup, "rb").read()
        # strace sends the signal as the run makes that call.
        tracer = subprocess.Popen(["strace", "-f", "-qq", "-o", os.devnull, "-e", "trace=" + call,
                                   "-e", "inject=%s:signal=TERM:when=%d" % (call, when),
                                   self.twtune, "SETUP.TW", "=RetryDelay:4"], cwd=directory,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.ran += 1
        out, _ = tracer.communicate(timeout=30)
        out = out.decode("latin-1")
        self.check(case, out.endswith("Writing file SETUP.TW\nDone...\n"), "output %r" % out)
        self.check(case, open(backup, "rb").read() == old, "the backup is not the old file")
        self.check(case, open(setup, "rb").read() != old, "the new file is not in place")
        self.check(case, not self.temporaries(directory), "left behind: %s"
                   % self.temporaries(directory))
        # strace ends as the tool did: ended by the signal it held.
        self.check(case, tracer.returncode in (-signal.SIGTERM, 128 + signal.SIGTERM),
                   "status %d" % tracer.returncode)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    if os.geteuid() != 0:
        print("protection: skipped: the cases need root to act as other users")
        return SKIPPED
    cases = Cases(sys.argv[1], sys.argv[2])
    try:
        for case in (cases.default_access_list, cases.group_not_kept, cases.set_id_bits,
                     cases.capabilities, cases.backup_names, cases.sticky_directory,
                     cases.dry_runs, cases.stop_request_during_save):
            case()
    finally:
        shutil.rmtree(cases.work, ignore_errors=True)
    for skip in cases.skips:
        print("skipped " + skip)
    for failure in cases.failures:
        print("FAILED " + failure)
    print("protection: %d cases, %d failed" % (cases.ran, len(cases.failures)))
    if cases.ran == 0:
        return SKIPPED
    return 1 if cases.failures else 0


if __name__ == "__main__":
    sys.exit(main())
