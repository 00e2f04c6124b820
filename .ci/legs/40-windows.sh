#!/usr/bin/env bash
# The Windows tool cross-built with mingw-w64 and tested under wine: installs
# the cross compiler, its zlib, wine, GoogleTest's sources and the MSI tools
# where they are missing, runs `make windows` (build-win), then builds the
# installer with `make msi` (build-msi) and installs, runs and removes it
# under wine as a Windows sysop would.
set -euo pipefail
cd "$(dirname "$0")/../.."
needed=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || needed+=(g++-mingw-w64-x86-64-posix)
command -v wine >/dev/null || needed+=(wine wine64)
[ -e /usr/src/googletest/CMakeLists.txt ] || needed+=(googletest)
# zlib for mingw-w64 (its static archive is linked in).
[ -e /usr/x86_64-w64-mingw32/include/zlib.h ] || needed+=(libz-mingw-w64-dev)
# The JSON output is built with nlohmann/json, header only.
[ -e /usr/include/nlohmann/json.hpp ] || needed+=(nlohmann-json3-dev)
# What the installer is made with, `make msi` installs itself.
bash tools/install_packages.sh --no-install-recommends "${needed[@]}"
# wine's own server now and then drops a client ("recvmsg: Connection reset
# by peer"); a test that fails is run once more so that only a real failure,
# which fails twice, fails the leg.
make windows WIN_CTEST_FLAGS="--repeat until-pass:2"
make msi
bash tests/e2e/windows/msi_install.sh build-msi/twtune-*-x64.msi build-win/make_demo_setup.exe
