#!/usr/bin/env bash
# The whole-process cost targets: instructions and peak memory beside cp and
# the floor program, counted by valgrind, and the wall time of an update run
# beside the floor's on the build directory's disk, so a slower tool fails
# here rather than unnoticed.
set -euo pipefail
cd "$(dirname "$0")/../.."
command -v valgrind >/dev/null || bash tools/install_packages.sh valgrind
make build
python3 bench/run_bench.py build
