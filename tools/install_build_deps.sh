#!/usr/bin/env bash
# Installs what building and testing twtune needs, where it is missing.
set -euo pipefail
needed=()
command -v cmake >/dev/null || needed+=(cmake)
command -v ninja >/dev/null || needed+=(ninja-build)
command -v g++ >/dev/null || needed+=(g++)
[ -e /usr/include/gtest/gtest.h ] || needed+=(libgtest-dev)
[ -e /usr/include/acl/libacl.h ] || needed+=(libacl1-dev)
[ -e /usr/include/attr/libattr.h ] || needed+=(libattr1-dev)
bash "$(dirname "$0")/install_packages.sh" "${needed[@]}"
