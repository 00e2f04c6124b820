#!/usr/bin/env bash
# The whole-process cost targets: instructions and peak memory beside cp and
# the floor program, counted by valgrind, so a slower tool fails here rather
# than unnoticed.  The wall time of an update run beside the floor's is
# measured and reported too, but does not fail the leg: on the shared virtual
# disk CI runs on, one flush takes anywhere from about 1 to 12 ms from run to
# run, and a figure that moves so much with the machine's load cannot judge.
set -euo pipefail
cd "$(dirname "$0")/../.."
command -v valgrind >/dev/null || bash tools/install_packages.sh valgrind
make build
python3 bench/run_bench.py build --wall-time-reported
