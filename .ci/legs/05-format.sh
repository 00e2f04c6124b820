#!/usr/bin/env bash
# The C++ sources are kept as the repository's .clang-format lays them out.
set -euo pipefail
cd "$(dirname "$0")/../.."
command -v clang-format >/dev/null || bash tools/install_packages.sh clang-format
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
echo "format: clean"
