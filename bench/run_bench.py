#!/usr/bin/env python3
"""Whole-process cost of twtune beside two references on the same setup file.

Batch files and cron jobs start twtune once for every setting they change,
so what counts is the whole process: start-up, the run and exit.  Each
figure is measured in this run, for twtune and for two references, and
shown as a ratio to both:

  cp       `cp SETUP.TW COPY.TW`, whose cost differs from host to host;
  floor    the project's floor program (bench/floor_program.cpp), which
           makes only the file calls of an update (read under a lock, link
           the backup, write, flush and rename a new file, flush the
           directory), linked as the tool is.

The targets are set against the floor.  The figures are counted thus:

  instructions   valgrind --tool=callgrind --trace-children=no, the whole
                 process from its first instruction (Ir, program totals)
  peak memory    valgrind --tool=massif --pages-as-heap=yes: the most pages
                 the process had mapped at once (code, data, heap, stack),
                 which repeats exactly from run to run

Every run starts in a fresh directory holding the demo setup file only, with
the same small environment (PATH alone), so the figures repeat exactly.

Usage: run_bench.py BUILD_DIR    (exit status 1 when a target is missed)
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

PARAMETERS = 100_000
ENVIRONMENT = {"PATH": "/usr/bin:/bin"}

UPDATE_TARGET = 1.8  # instructions of an update run, times the floor's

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


class Bench:
    def __init__(self, build_dir, source_dir):
        self.twtune = os.path.join(build_dir, "twtune")
        self.floor = os.path.join(build_dir, "twtune_floor")
        self.work = tempfile.mkdtemp(prefix="twtune-bench-")
        self.setup = os.path.join(self.work, "demo.tw")
        subprocess.run([os.path.join(build_dir, "make_demo_setup"), self.setup], check=True)
        lines = response_lines(item_table(source_dir), PARAMETERS)
        self.write("many.rsp", "\n".join(lines) + "\n")
        self.write("one.rsp", lines[0] + "\n")
        self.write("keys.txt", "\n" * 200)  # Enter at the usage and at every page
        self.cp = shutil.which("cp", path=ENVIRONMENT["PATH"])
        self.runs = 0

    def write(self, name, text):
        with open(os.path.join(self.work, name), "w") as file:
            file.write(text)

    def fresh_directory(self):
        self.runs += 1
        directory = os.path.join(self.work, "run%d" % self.runs)
        os.mkdir(directory)
        shutil.copyfile(self.setup, os.path.join(directory, "SETUP.TW"))
        return directory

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

    def require_done(self, what):
        if not self.last_stdout.endswith(b"Done...\n"):
            raise RuntimeError(what + " did not complete: " + self.last_stdout[-200:].decode())


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    if shutil.which("valgrind") is None:
        sys.exit("run_bench.py: valgrind is needed (apt-get install valgrind)")
    source_dir = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    bench = Bench(os.path.abspath(sys.argv[1]), source_dir)
    many_file = os.path.join(bench.work, "many.rsp")
    one_file = os.path.join(bench.work, "one.rsp")
    keys_file = os.path.join(bench.work, "keys.txt")
    try:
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
    finally:
        shutil.rmtree(bench.work, ignore_errors=True)

    per_parameter = (many - one) / (PARAMETERS - 1)
    instructions = (cp, floor)
    memory = (cp_peak, floor_peak)
    rows = [
        # figure, twtune, references (none: no ratio), target text, met
        ("update run, 1 parameter (instructions)", update, instructions,
         "<= %g x floor" % UPDATE_TARGET, update <= UPDATE_TARGET * floor),
        ("listing through a pipe (instructions)", listing, instructions, "<= 2.5 x floor",
         listing <= 2.5 * floor),
        ("response file, 1 parameter (instructions)", one, instructions, "", None),
        ("response file, %s parameters (instr.)" % format(PARAMETERS, ","), many, instructions,
         "", None),
        ("  per parameter, echo included", per_parameter, None, "<= 800", per_parameter <= 800),
        ("peak memory, 1 parameter (KiB)", one_peak, memory, "", None),
        ("peak memory, %s parameters (KiB)" % format(PARAMETERS, ","), many_peak, memory,
         "<= 1.05 x 1 parameter", many_peak <= 1.05 * one_peak),
    ]
    print("twtune %s beside cp (%s) and the floor program (%s), measured in this run"
          % (bench.twtune, bench.cp, bench.floor))
    print("%-42s %11s %9s %9s %8s %8s  %-21s %s"
          % ("figure", "twtune", "cp", "floor", "x cp", "x floor", "target", "result"))
    for figure, value, references, target, met in rows:
        result = "" if met is None else ("PASS" if met else "FAIL")
        if references is None:
            compared = "%9s %9s %8s %8s" % ("", "", "", "")
        else:
            compared = "%9s %9s %8.3f %8.3f" % (format(references[0], ","),
                                                format(references[1], ","),
                                                value / references[0], value / references[1])
        print("%-42s %11s %s  %-21s %s" % (figure, format(round(value), ","), compared, target,
                                          result))
    print("per parameter = (instructions of the %s-parameter run - those of the 1-parameter run)"
          " / %s" % (format(PARAMETERS, ","), format(PARAMETERS - 1, ",")))
    missed = [row[0].strip() for row in rows if row[4] is False]
    if missed:
        print("targets missed: " + "; ".join(missed))
        return 1
    print("all targets met")
    return 0


if __name__ == "__main__":
    sys.exit(main())
