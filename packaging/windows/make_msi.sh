#!/usr/bin/env bash
# Builds the Windows installer and archive of twtune in BUILD (build-msi):
# twtune-<version>-x64.msi and twtune-<version>-x64.zip, from a release
# build of the tool cross-built with mingw-w64.  Both carry twtune.exe, the
# README and the manual as text with CR LF lines, the license and the JSON
# schema.  The MSI is made by wixl from twtune.wxs; msibuild then adds what
# wixl cannot say: the install folder on the system PATH, added on install and
# taken out on removal.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-msi}

needed=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || needed+=(g++-mingw-w64-x86-64-posix)
[ -e /usr/x86_64-w64-mingw32/include/zlib.h ] || needed+=(libz-mingw-w64-dev)
[ -e /usr/include/nlohmann/json.hpp ] || needed+=(nlohmann-json3-dev)
command -v wixl >/dev/null || needed+=(wixl)
command -v msibuild >/dev/null || needed+=(msitools)
command -v groff >/dev/null || needed+=(groff-base)
bash tools/install_packages.sh --no-install-recommends "${needed[@]}"

version=$(sed -n 's/^project(twtune VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "make_msi.sh: no version in CMakeLists.txt" >&2; exit 1; }
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
[ -f "$build/CMakeCache.txt" ] ||
    cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DTWTUNE_TESTS=OFF \
        -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
cmake --build "$build" -j 2 --target twtune

# The files as they are installed, text with Windows line ends.
files="$build/files"
rm -rf "$files" && mkdir -p "$files"
crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }
cp "$build/twtune.exe" "$files/"
crlf README.md "$files/README.txt"
crlf LICENSE "$files/LICENSE.txt"
groff -man -Tascii -P-c -P-b -P-u docs/twtune.1 2>/dev/null >"$build/twtune.txt"
crlf "$build/twtune.txt" "$files/twtune.txt"
cp schema/twtune.schema.json "$files/"

name="twtune-$version-x64"
msi="$build/$name.msi"
rm -f "$msi"
wixl -a x64 -D Version="$version" -D Files="$files" -o "$msi" packaging/windows/twtune.wxs
# The PATH entry: Windows Installer writes and removes it itself, in these
# steps of the installation, once the Environment table names it.
msibuild "$msi" -i packaging/windows/Environment.idt \
    -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('RemoveEnvironmentStrings', 3300)" \
    -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('WriteEnvironmentStrings', 5200)"

zip="$PWD/$build/$name.zip"
rm -f "$zip"
(cd "$files" && cmake -E tar cf "$zip" --format=zip twtune.exe README.txt twtune.txt LICENSE.txt \
    twtune.schema.json)
# The winget manifest of this MSI, for the address it is published at
# (TWTUNE_MSI_URL; where it is unset, a placeholder to be replaced).
url=${TWTUNE_MSI_URL:-https://downloads.invalid/twtune/$version/$name.msi}
property() { msiinfo export "$msi" Property | tr -d '\r' | awk -F'\t' -v name="$1" '$1 == name { print $2 }'; }
manifests="$build/winget/manifests/t/twtune/Twtune/$version"
rm -rf "$build/winget" && mkdir -p "$manifests"
for template in packaging/windows/winget/*.yaml.in; do
    sed -e "s|@VERSION@|$version|g" -e "s|@URL@|$url|g" \
        -e "s|@SHA256@|$(sha256sum "$msi" | cut -d' ' -f1 | tr a-f A-F)|g" \
        -e "s|@PRODUCT_CODE@|$(property ProductCode)|g" \
        -e "s|@UPGRADE_CODE@|$(property UpgradeCode)|g" \
        "$template" >"$manifests/$(basename "$template" .in)"
done

echo "$msi"
echo "$build/$name.zip"
echo "$manifests"
