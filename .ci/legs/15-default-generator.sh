#!/usr/bin/env bash
# CI leg: the build as a packager makes it, with CMake's default generator
# (Unix Makefiles) instead of Ninja, then the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build-default
unset CMAKE_GENERATOR  # the default, as a packager has it
rm -rf "$build"
cmake -S . -B "$build"
cmake --build "$build" -j 2
ctest --test-dir "$build" --output-on-failure -j 2
