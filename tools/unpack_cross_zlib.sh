#!/usr/bin/env bash
# Unpacks Debian's zlib for another architecture (zlib1g and zlib1g-dev of
# that architecture) into build-cross-zlib/<triple>, for a cross build that
# only compiles, links and runs the tests, without installing the packages.
# Installing them beside the host's (multiarch) needs the target's C library
# at the very version of the host's, which the archive does not always have
# for every architecture at once; unpacked, they need nothing installed.
# Usage: unpack_cross_zlib.sh DEBIAN_ARCH TRIPLE
set -euo pipefail
arch=$1
triple=$2
cd "$(dirname "$0")/.."
root=build-cross-zlib/$triple
if [ -e "$root/usr/lib/$triple/libz.so" ]; then exit 0; fi
dpkg --print-foreign-architectures | grep -qx "$arch" || dpkg --add-architecture "$arch"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# apt downloads as its own user, who must be let into the folder.
chmod 755 "$scratch"
apt-get update -qq
(cd "$scratch" && apt-get download -qq "zlib1g:$arch" "zlib1g-dev:$arch")
mkdir -p "$root"
for deb in "$scratch"/*.deb; do dpkg -x "$deb" "$root"; done
# The shared library lies in lib/<triple> and the development link points
# there by an absolute path: both are put in usr/lib/<triple>, the one folder
# that the build searches and the programs run find their libraries in.
libraries=$root/usr/lib/$triple
for library in "$root/lib/$triple"/libz.so.*; do
    [ -e "$library" ] && cp -a "$library" "$libraries/"
done
ln -sfn "$(basename "$(ls "$libraries"/libz.so.1.* | head -n 1)")" "$libraries/libz.so"
test -e "$libraries/libz.so"
