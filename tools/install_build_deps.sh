#!/usr/bin/env bash
# Installs what building and testing twtune needs, where it is missing.
set -euo pipefail
needed=()
command -v cmake >/dev/null || needed+=(cmake)
command -v ninja >/dev/null || needed+=(ninja-build)
command -v g++ >/dev/null || needed+=(g++)
[ -e /usr/include/gtest/gtest.h ] || needed+=(libgtest-dev)
if [ ${#needed[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${needed[@]}"
fi
