#!/usr/bin/env bash
# Installs what building and testing twtune needs, where it is missing.
set -euo pipefail
needed=()
command -v cmake >/dev/null || needed+=(cmake)
command -v ninja >/dev/null || needed+=(ninja-build)
command -v g++ >/dev/null || needed+=(g++)
[ -e /usr/include/gtest/gtest.h ] || needed+=(libgtest-dev)
# The JSON output is written with nlohmann/json (a header-only library).
[ -e /usr/include/nlohmann/json.hpp ] || needed+=(nlohmann-json3-dev)
# The setup file's checksums are zlib's CRC-32; its headers, shared library
# and static archive (for the statically linked tool).
dpkg -s "zlib1g-dev:$(dpkg --print-architecture)" >/dev/null 2>&1 || needed+=(zlib1g-dev)
# The tests check the JSON output against the shipped schema.
command -v python3 >/dev/null || needed+=(python3)
dpkg -s python3-jsonschema >/dev/null 2>&1 || needed+=(python3-jsonschema)
# The tests give files access control lists with setfacl.
command -v setfacl >/dev/null || needed+=(acl)
bash "$(dirname "$0")/install_packages.sh" "${needed[@]}"
