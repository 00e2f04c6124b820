#!/usr/bin/env bash
# Writes the setup-file seeds of the load_setup fuzz target from the demo
# setup that the project's builder makes: the sound image and cut-off ones.
# Usage: fuzz/make_setup_seeds.sh BUILD_DIR   (a build that has make_demo_setup)
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
seeds="$(dirname "$0")/corpus/load_setup"
mkdir -p "$seeds"
"$build/make_demo_setup" "$seeds/demo_setup"
head -c 14698 "$seeds/demo_setup" >"$seeds/one_byte_short"
head -c 11 "$seeds/demo_setup" >"$seeds/header_only"
