#!/usr/bin/env bash
# Builds the libFuzzer targets with Clang (in build-fuzz) and runs each for a
# minute on a copy of its seed corpus; any finding fails.
set -euo pipefail
cd "$(dirname "$0")/../.."

needed=()
command -v clang++ >/dev/null || needed+=(clang)
# libFuzzer and the sanitizer runtimes for Clang.
clang_major=$(clang++ --version 2>/dev/null | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
clang_major=${clang_major:-14}
[ -n "$(ls /usr/lib/llvm-"$clang_major"/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a 2>/dev/null)" ] ||
    needed+=("libclang-rt-$clang_major-dev")
# The JSON output is built with nlohmann/json, header only.
[ -e /usr/include/nlohmann/json.hpp ] || needed+=(nlohmann-json3-dev)
bash tools/install_packages.sh "${needed[@]}"

make fuzz
