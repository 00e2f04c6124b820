#!/usr/bin/env bash
# The whole test suite built with AddressSanitizer and UBSan (GCC, in
# build-asan); any sanitizer report fails it.
set -euo pipefail
cd "$(dirname "$0")/../.."
make test-sanitize
