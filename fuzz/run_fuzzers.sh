#!/usr/bin/env bash
# Runs each fuzz target for a while on a scratch copy of its seed corpus, so
# the repository is never written to.  Any finding fails the run; the input
# that caused it is kept under BUILD_DIR/findings.
# Usage: fuzz/run_fuzzers.sh BUILD_DIR [SECONDS_PER_TARGET]
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [SECONDS_PER_TARGET]}
seconds=${2:-60}
seeds="$(cd "$(dirname "$0")" && pwd)/corpus"
findings="$build/findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$findings"

# A setup file is 14,699 bytes: its target also tries inputs as long.
# An --import document of every item is some 5,000 bytes.
declare -A max_len=([apply_parameter]=4096 [response_file]=4096 [load_setup]=16384
    [import_items]=8192)
status=0
for target in apply_parameter response_file load_setup import_items; do
    corpus="$work/$target"
    log="$work/$target.log"
    mkdir -p "$corpus"
    cp "$seeds/$target/"* "$corpus/"
    if "$build/${target}_fuzz" -max_total_time="$seconds" -max_len="${max_len[$target]}" \
        -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$findings/$target-" "$corpus" >"$log" 2>&1; then
        runs=$(grep -o 'Done [0-9]* runs' "$log" | tail -n 1 | cut -d' ' -f2)
        echo "fuzz $target: ${runs:-?} runs in ${seconds} s, corpus $(ls "$corpus" | wc -l) inputs, no finding"
    else
        echo "fuzz $target: FINDING (input kept in $findings)"
        tail -n 60 "$log"
        status=1
    fi
done
exit "$status"
