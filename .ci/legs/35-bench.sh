#!/usr/bin/env bash
# The whole-process cost targets (instructions and peak memory beside cp's),
# counted by valgrind, so a slower tool fails here rather than unnoticed.
set -euo pipefail
cd "$(dirname "$0")/../.."
if ! command -v valgrind >/dev/null; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq valgrind
fi
make build
python3 bench/run_bench.py build
