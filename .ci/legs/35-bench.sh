#!/usr/bin/env bash
# The whole-process cost targets of an update run beside the floor program:
# its system calls, counted by strace, and the instruction and memory
# ceilings, counted by valgrind, so a costlier tool fails here rather than
# unnoticed.  The wall time of an update run beside the floor's is measured
# and reported too, but does not fail the leg: on the shared virtual disk CI
# runs on, one flush takes anywhere from about 1 to 12 ms from run to run,
# and a figure that moves so much with the machine's load cannot judge.
set -euo pipefail
cd "$(dirname "$0")/../.."
needed=()
command -v valgrind >/dev/null || needed+=(valgrind)
command -v strace >/dev/null || needed+=(strace)
bash tools/install_packages.sh "${needed[@]}"
make build
python3 bench/run_bench.py build --wall-time-reported
