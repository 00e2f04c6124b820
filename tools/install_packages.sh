#!/usr/bin/env bash
# Installs the Debian packages named (after any apt-get options given first);
# does nothing when none is named, so callers list only what is missing.
set -euo pipefail
packages=0
for word in "$@"; do [[ "$word" == -* ]] || packages=$((packages + 1)); done
[ "$packages" -gt 0 ] || exit 0
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "$@" </dev/null
