#!/usr/bin/env python3
"""Whole-process cost of twtune beside the faithful floor on the same setup file.

Batch files and cron jobs start twtune once for every setting they change,
so what counts is the whole process: start-up, the run and exit.  Each
figure is measured in this run, for twtune and for two references:

  floor    the project's floor program (bench/floor_program.cpp), linked as
           the tool is, which makes only the system calls that a safe save
           of SETUP.TW beside an existing SETUP.BAK takes on this host: it
           reads the file under a lock, checks that it may write it, looks
           for the backup, holds the signals that ask it to stop, stages the
           new backup and keeps the old one aside, creates and writes the
           new file, gives it the old one's owner, mode and extended
           attributes (and no inherited access list), flushes and renames it,
           flushes the directory and removes what it kept aside, every name
           relative to the directory held open;
  cp       `cp SETUP.TW COPY.TW`, for scale only; its cost differs from host
           to host.

The figures are counted thus:

  system calls   strace -f -c, the whole process from its execve (total
                 calls)
  instructions   valgrind --tool=callgrind --trace-children=no, the whole
                 process from its first instruction (Ir, program totals)
  peak memory    valgrind --tool=massif --pages-as-heap=yes: the most pages
                 the process had mapped at once (code, data, heap, stack),
                 which repeats exactly from run to run
  wall time      time.perf_counter_ns() around each run, started without a
                 shell: after a few warm-up pairs, PAIRS pairs of an update
                 run of one parameter and a run of the floor program, the
                 order within a pair alternating; the figure is the median
                 of the pairs' ratios twtune / floor, so a busy host moves
                 both runs of a pair alike and a stray slow run is outvoted

The targets:

  update run, system calls       <= 50 (the floor makes 38 on x86-64 Linux)
  update run, wall time          median ratio to the floor <= 1.05
  response file                  <= 850 instructions per further parameter
  peak memory, 100,000 params    <= 1.05 x that of 1 parameter

The instruction counts of an update run and of a listing are held only to
ceilings that catch accidents (a pass too many, a table built at run time):
about twice what the plain design measured.  An update's wall time goes
mostly to its flushes and its system calls, which the targets above judge.

Every run starts in a fresh directory holding the demo setup file and an
older backup of it (SETUP.BAK), with the same small environment (PATH
alone), so the counted figures repeat exactly.  The timed runs' directories
are made on the build directory's disk (or, if that is held in memory, on
the first of /var/tmp and /tmp that is not), so their fsyncs reach a real
disk; each copy is flushed there before its run is timed.  The update runs
set RetryDelay to values other than the demo file's, so each of them changes
and writes the file.

Usage: run_bench.py BUILD_DIR [--pairs PAIRS] [--wall-time-reported]
       (default 41 pairs; exit status 1 when a target is missed, but for the
       wall time with --wall-time-reported, which only reports it)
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

PARAMETERS = 100_000
ENVIRONMENT = {"PATH": "/usr/bin:/bin"}

SYSCALL_TARGET = 50  # system calls of an update run of one parameter
# Ceilings of instructions that catch accidents, about twice what the plain
# design (a whole pass of zlib's CRC-32 to verify, one to seal) measured:
# 146,266 for an update run of one parameter, 98,220 for a listing through a
# pipe (GCC 12, static glibc 2.36, zlib 1.2.13, x86-64).
UPDATE_CEILING = 300_000
LISTING_CEILING = 200_000
# Instructions of each further parameter of a response file, its echo
# included.  Each parameter hands back what it did (the item, its value
# before and after, its warnings) for the caller to tell.
PARAMETER_TARGET = 850
WALL_TARGET = 1.05  # median wall-time ratio of an update run to the floor
WALL_PAIRS = 41
WARM_UP_PAIRS = 3
RETRY_DELAYS = (5, 6)  # the demo file has 30: every update run changes it
OLD_BACKUP_DELAY = 7  # the older backup's RetryDelay
MEMORY_FILESYSTEMS = {"tmpfs", "ramfs"}

# Values for the response file: numbers, texts with and without blanks.
NUMBERS = ["0", "5", "30", "250", "2400", "65535", "-3", "+12"]
TEXTS = ["C:\\TW\\TW.LOG", "ATZ", "AT&F S0=1", "BUSY", "C:\\TW\\NODELIST\\", "X", "CONNECT 2400"]


def item_table(source_dir):
    """(name, kind) of every item, read from the tool's own item table."""
    text = open(os.path.join(source_dir, "src", "items", "item_table.cpp")).read()
    return re.findall(r'\{"([A-Z0-9_]+)", ItemKind::(\w+),', text)


def response_lines(items, count):
    """`count` parameters over every item with every prefix, names in mixed case."""
    lines = []
    index = 0
    while len(lines) < count:
        for name, kind in items:
            for prefix in "=+-":
                spelled = name.lower() if index % 2 else name
                if kind == "Flag":
                    lines.append(prefix + spelled)
                elif kind == "Variable":
                    lines.append("%s%s:%s" % (prefix, spelled, NUMBERS[index % len(NUMBERS)]))
                else:
                    lines.append("%s%s:%s" % (prefix, spelled, TEXTS[index % len(TEXTS)]))
                index += 1
    return lines[:count]


def filesystem_type(path):
    """Type of the file system holding `path`, from /proc/self/mounts ("" where unknown)."""
    path = os.path.realpath(path)
    best, kind = "", ""
    try:
        with open("/proc/self/mounts") as mounts:
            for line in mounts:
                fields = line.split()
                if len(fields) < 3:
                    continue
                point = fields[1].replace("\\040", " ")
                inside = path == point or path.startswith(point.rstrip("/") + "/")
                if inside and len(point) >= len(best):
                    best, kind = point, fields[2]
    except OSError:
        pass
    return kind


def disk_directory(build_dir):
    """Where the runs are made: the build directory, unless it is held in memory."""
    for candidate in (build_dir, "/var/tmp", tempfile.gettempdir()):
        if os.path.isdir(candidate) and filesystem_type(candidate) not in MEMORY_FILESYSTEMS:
            return candidate
    return build_dir


def flush(path):
    descriptor = os.open(path, os.O_RDONLY)
    try:
        os.fsync(descriptor)
    finally:
        os.close(descriptor)


class Bench:
    def __init__(self, build_dir, source_dir):
        self.twtune = os.path.join(build_dir, "twtune")
        self.floor = os.path.join(build_dir, "twtune_floor")
        self.work = tempfile.mkdtemp(prefix="twtune-bench-")
        # The timed runs, apart: nothing else is written there while they run.
        self.disk = tempfile.mkdtemp(prefix="twtune-wall-", dir=disk_directory(build_dir))
        self.filesystem = filesystem_type(self.disk) or "unknown file system"
        self.setup = os.path.join(self.work, "demo.tw")
        subprocess.run([os.path.join(build_dir, "make_demo_setup"), self.setup], check=True)
        with open(self.setup, "rb") as file:
            self.setup_bytes = file.read()
        self.backup = os.path.join(self.work, "older.bak")  # made by make_older_backup
        self.runs = 0
        lines = response_lines(item_table(source_dir), PARAMETERS)
        self.write("many.rsp", "\n".join(lines) + "\n")
        self.write("one.rsp", lines[0] + "\n")
        self.write("keys.txt", "\n" * 200)  # Enter at the usage and at every page
        self.cp = shutil.which("cp", path=ENVIRONMENT["PATH"])

    def make_older_backup(self):
        """The backup that every run finds beside the setup file: the demo file with another
        RetryDelay."""
        directory = self.fresh_directory()
        self.run_checked(self.update("=RetryDelay:%d" % OLD_BACKUP_DELAY), directory)
        shutil.copyfile(os.path.join(directory, "SETUP.TW"), self.backup)

    def write(self, name, text):
        with open(os.path.join(self.work, name), "w") as file:
            file.write(text)

    def fresh_directory(self, flushed=False):
        """A new directory holding a copy of the demo setup file and, once it is made, the older
        backup; `flushed`: on disk already."""
        self.runs += 1
        directory = os.path.join(self.disk if flushed else self.work, "run%d" % self.runs)
        os.mkdir(directory)
        names = ["SETUP.TW"]
        shutil.copyfile(self.setup, os.path.join(directory, "SETUP.TW"))
        if os.path.exists(self.backup):
            shutil.copyfile(self.backup, os.path.join(directory, "SETUP.BAK"))
            names.append("SETUP.BAK")
        if flushed:
            for path in [os.path.join(directory, name) for name in names] + [directory, self.disk]:
                flush(path)
        return directory

    def run_checked(self, command, directory, stdout=subprocess.DEVNULL, wrapper=()):
        """Runs `command` in `directory`, which it must leave saved (see check_saved)."""
        process = subprocess.run(list(wrapper) + command, cwd=directory, env=ENVIRONMENT,
                                 stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE)
        if process.returncode != 0:
            raise RuntimeError("%s exited with %d: %s" % (" ".join(command), process.returncode,
                                                          process.stderr.decode(errors="replace")))
        self.check_saved(command, directory, command[0] == self.twtune)

    def check_saved(self, command, directory, changes):
        """The run must have left the old file as SETUP.BAK and, where `changes` holds, a
        SETUP.TW that differs from it."""
        with open(os.path.join(directory, "SETUP.BAK"), "rb") as file:
            if file.read() != self.setup_bytes:
                raise RuntimeError("%s left no true backup" % " ".join(command))
        with open(os.path.join(directory, "SETUP.TW"), "rb") as file:
            if (file.read() != self.setup_bytes) != changes:
                raise RuntimeError("%s %s the setup file" % (" ".join(command),
                                                             "did not change" if changes
                                                             else "changed"))
        leftovers = sorted(set(os.listdir(directory)) - {"SETUP.TW", "SETUP.BAK"})
        if leftovers:
            raise RuntimeError("%s left %s behind" % (" ".join(command), ", ".join(leftovers)))

    def system_calls(self, command):
        """System calls of `command`, run in a fresh directory, all its processes counted."""
        directory = self.fresh_directory()
        out_file = os.path.join(self.work, "strace.%d.out" % self.runs)
        self.run_checked(command, directory, wrapper=["strace", "-f", "-c", "-o", out_file, "--"])
        summary = open(out_file).read()
        total = re.search(r"^\s*\S+\s+\S+\s+\S+\s+(\d+)\s+(?:\d+\s+)?total\s*$", summary, re.M)
        if total is None:
            raise RuntimeError("no total in strace's summary:\n" + summary)
        return int(total.group(1))

    def valgrind(self, tool_options, command, stdin=None):
        """Runs `command` under valgrind in a fresh directory; gives its output file."""
        directory = self.fresh_directory()
        out_file = os.path.join(self.work, "valgrind.%d.out" % self.runs)
        stdout_path = os.path.join(self.work, "stdout.%d" % self.runs)
        with open(stdin or os.devnull, "rb") as input_file, open(stdout_path, "wb") as output:
            process = subprocess.run(
                ["valgrind", "-q"] + tool_options + ["--trace-children=no",
                                                     "--%s-out-file=%s" % (tool_options[0].split("=")[1], out_file),
                                                     "--"] + command,
                cwd=directory, env=ENVIRONMENT, stdin=input_file, stdout=output,
                stderr=subprocess.PIPE)
        if process.returncode != 0:
            raise RuntimeError("%s exited with %d: %s" % (" ".join(command), process.returncode,
                                                          process.stderr.decode(errors="replace")))
        self.last_stdout = open(stdout_path, "rb").read()
        return open(out_file).read()

    def instructions(self, command, stdin=None):
        profile = self.valgrind(["--tool=callgrind"], command, stdin)
        return int(re.search(r"^(?:summary|totals): (\d+)", profile, re.M).group(1))

    def peak_kib(self, command, stdin=None):
        profile = self.valgrind(["--tool=massif", "--pages-as-heap=yes"], command, stdin)
        return max(int(value) for value in re.findall(r"^mem_heap_B=(\d+)", profile, re.M)) // 1024

    def update(self, *arguments):
        return [self.twtune, "SETUP.TW"] + list(arguments)

    def wall_ns(self, command):
        """Wall time of one run of `command` in a fresh directory flushed to disk.

        Output goes to /dev/null: a file beside the setup file would be
        flushed with the directory, and so timed with the run.  The
        directories stay until the end: removing files frees blocks, and on
        a disk mounted with online discard the next flush would wait for
        that, whichever program it times.
        """
        directory = self.fresh_directory(flushed=True)
        start = time.perf_counter_ns()
        process = subprocess.run(command, cwd=directory, env=ENVIRONMENT,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE)
        elapsed = time.perf_counter_ns() - start
        if process.returncode != 0:
            raise RuntimeError("%s exited with %d: %s" % (" ".join(command), process.returncode,
                                                          process.stderr.decode(errors="replace")))
        self.check_saved(command, directory, command[0] == self.twtune)
        return elapsed

    def wall_clock(self, pairs):
        """Wall times (ns) of update runs and floor runs, in pairs, after warm-up pairs."""
        os.sync()  # what the counted runs wrote is not left to be flushed by the timed ones
        tool_times, floor_times = [], []
        for index in range(WARM_UP_PAIRS + pairs):
            tool = self.update("=RetryDelay:%d" % RETRY_DELAYS[index % 2])
            if index % 2 == 0:
                tool_ns = self.wall_ns(tool)
                floor_ns = self.wall_ns([self.floor])
            else:
                floor_ns = self.wall_ns([self.floor])
                tool_ns = self.wall_ns(tool)
            if index >= WARM_UP_PAIRS:
                tool_times.append(tool_ns)
                floor_times.append(floor_ns)
        return tool_times, floor_times

    def require_done(self, what):
        if not self.last_stdout.endswith(b"Done...\n"):
            raise RuntimeError(what + " did not complete: " + self.last_stdout[-200:].decode())


def pair_count(text):
    count = int(text)
    if count < 1:
        raise argparse.ArgumentTypeError("at least one pair is needed")
    return count


def main():
    parser = argparse.ArgumentParser(
        usage="run_bench.py BUILD_DIR [--pairs PAIRS] [--wall-time-reported]")
    parser.add_argument("build_dir")
    parser.add_argument("--pairs", type=pair_count, default=WALL_PAIRS,
                        help="timed pairs for the wall-time figure (default %d)" % WALL_PAIRS)
    parser.add_argument("--wall-time-reported", action="store_true",
                        help="report the wall-time figure against its target without failing on"
                        " it, where the disk's flush time is not steady enough to judge by")
    arguments = parser.parse_args()
    for tool in ("valgrind", "strace"):
        if shutil.which(tool) is None:
            sys.exit("run_bench.py: %s is needed (apt-get install %s)" % (tool, tool))
    source_dir = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    bench = Bench(os.path.abspath(arguments.build_dir), source_dir)
    many_file = os.path.join(bench.work, "many.rsp")
    one_file = os.path.join(bench.work, "one.rsp")
    keys_file = os.path.join(bench.work, "keys.txt")
    try:
        bench.make_older_backup()
        update_calls = bench.system_calls(bench.update("=RETRYDELAY:5"))
        floor_calls = bench.system_calls([bench.floor])
        cp = bench.instructions([bench.cp, "SETUP.TW", "COPY.TW"])
        floor = bench.instructions([bench.floor])
        update = bench.instructions(bench.update("=RETRYDELAY:5"))
        bench.require_done("the update run")
        listing = bench.instructions([bench.twtune], stdin=keys_file)
        shown = bench.last_stdout.count(b"\n* ")
        if shown != 148:
            raise RuntimeError("the listing showed %d items, not 148" % shown)
        one = bench.instructions(bench.update("@" + one_file))
        bench.require_done("the one-parameter run")
        many = bench.instructions(bench.update("@" + many_file))
        bench.require_done("the %d-parameter run" % PARAMETERS)
        cp_peak = bench.peak_kib([bench.cp, "SETUP.TW", "COPY.TW"])
        floor_peak = bench.peak_kib([bench.floor])
        one_peak = bench.peak_kib(bench.update("@" + one_file))
        many_peak = bench.peak_kib(bench.update("@" + many_file))
        tool_times, floor_times = bench.wall_clock(arguments.pairs)
    finally:
        shutil.rmtree(bench.work, ignore_errors=True)
        shutil.rmtree(bench.disk, ignore_errors=True)

    per_parameter = (many - one) / (PARAMETERS - 1)
    ratios = [tool / floor_time for tool, floor_time in zip(tool_times, floor_times)]
    wall_ratio = statistics.median(ratios)
    instructions = (cp, floor)
    memory = (cp_peak, floor_peak)
    # In microseconds, with no cp beside it, and the median of the pairs' ratios as the
    # ratio to the floor.
    wall = (None, statistics.median(floor_times) / 1000, wall_ratio)
    rows = [
        # figure, twtune, references (cp, floor), or (None, floor, ratio to the floor),
        # or None: no ratio; target text, met
        ("update run, 1 parameter (system calls)", update_calls,
         (None, floor_calls, update_calls / floor_calls), "<= %d" % SYSCALL_TARGET,
         update_calls <= SYSCALL_TARGET),
        ("update run, 1 parameter (instructions)", update, instructions,
         "<= %s (ceiling)" % format(UPDATE_CEILING, ","), update <= UPDATE_CEILING),
        ("listing through a pipe (instructions)", listing, instructions,
         "<= %s (ceiling)" % format(LISTING_CEILING, ","), listing <= LISTING_CEILING),
        ("response file, 1 parameter (instructions)", one, instructions, "", None),
        ("response file, %s parameters (instr.)" % format(PARAMETERS, ","), many, instructions,
         "", None),
        ("  per parameter, echo included", per_parameter, None, "<= %d" % PARAMETER_TARGET,
         per_parameter <= PARAMETER_TARGET),
        ("peak memory, 1 parameter (KiB)", one_peak, memory, "", None),
        ("peak memory, %s parameters (KiB)" % format(PARAMETERS, ","), many_peak, memory,
         "<= 1.05 x 1 parameter", many_peak <= 1.05 * one_peak),
        ("update run on disk, wall time (us)", statistics.median(tool_times) / 1000, wall,
         "median <= %g x floor" % WALL_TARGET, wall_ratio <= WALL_TARGET),
    ]
    print("twtune %s beside cp (%s) and the floor program (%s), measured in this run"
          % (bench.twtune, bench.cp, bench.floor))
    print("%-42s %11s %9s %9s %8s %8s  %-21s %s"
          % ("figure", "twtune", "cp", "floor", "x cp", "x floor", "target", "result"))
    for figure, value, references, target, met in rows:
        result = "" if met is None else ("PASS" if met else "FAIL")
        if references is None:
            compared = "%9s %9s %8s %8s" % ("", "", "", "")
        elif references[0] is None:
            compared = "%9s %9s %8s %8.3f" % ("", format(round(references[1]), ","), "",
                                              references[2])
        else:
            compared = "%9s %9s %8.3f %8.3f" % (format(references[0], ","),
                                                format(references[1], ","),
                                                value / references[0], value / references[1])
        print("%-42s %11s %s  %-21s %s" % (figure, format(round(value), ","), compared, target,
                                          result))
    print("per parameter = (instructions of the %s-parameter run - those of the 1-parameter run)"
          " / %s" % (format(PARAMETERS, ","), format(PARAMETERS - 1, ",")))
    quartiles = statistics.quantiles(ratios, n=4) if len(ratios) > 1 else ratios * 3
    print("wall time: median of %d pairs after %d warm-up pairs, in %s (%s), fsyncs included;"
          % (len(ratios), WARM_UP_PAIRS, os.path.dirname(bench.disk), bench.filesystem))
    print("  ratio twtune / floor per pair: median %.3f, quartiles %.3f to %.3f, range %.3f to"
          " %.3f" % (wall_ratio, quartiles[0], quartiles[2], min(ratios), max(ratios)))
    if bench.filesystem in MEMORY_FILESYSTEMS:
        print("  note: no directory on a disk was found; the fsyncs cost nothing here")
    missed = [row[0].strip() for row in rows if row[4] is False]
    if arguments.wall_time_reported and rows[-1][0] in missed:
        missed.remove(rows[-1][0])
        print("wall time missed its target; reported only, as asked (--wall-time-reported)")
    if missed:
        print("targets missed: " + "; ".join(missed))
        return 1
    print("all targets met")
    return 0


if __name__ == "__main__":
    sys.exit(main())
