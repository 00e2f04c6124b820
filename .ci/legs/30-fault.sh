#!/usr/bin/env bash
# Fault injection on the built tool: every file-system call of an update run
# fails in turn, or the process is killed there, under strace; then races:
# the run is paused at each call while a name on its path is swapped; then
# what protects the setup file, with the tools that set access lists and file
# capabilities.  Unlike the CTest entries, this leg does not skip where
# strace cannot trace.
set -euo pipefail
cd "$(dirname "$0")/../.."
missing=()
command -v strace >/dev/null || missing+=(strace)
command -v setfacl >/dev/null || missing+=(acl)
command -v setcap >/dev/null || missing+=(libcap2-bin)
bash tools/install_packages.sh "${missing[@]}"
make build
python3 tests/fault/fault_injection_test.py build/twtune build/make_demo_setup --strict
python3 tests/fault/race_test.py build/twtune build/make_demo_setup --strict
python3 tests/fault/rotation_fault_test.py build/twtune build/make_demo_setup --strict
python3 tests/fault/protection_test.py build/twtune build/make_demo_setup
