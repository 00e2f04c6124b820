#!/usr/bin/env bash
# CI leg: Linux on other processors.  Cross-builds the tool and every test
# for 64-bit ARM, s390x (big-endian) and 32-bit ARM and runs the tests under
# qemu-user (`make cross`, build-cross-<arch>); then makes the arm64 and armhf
# Debian packages (`make package ARCH=...`, build-pkg-<arch>) and checks them
# as the package leg checks the host's, their tool run under qemu-user.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The cross compilers, each target's zlib, qemu-user, GoogleTest's sources
# and the packaging tools, where they are missing.  A target's zlib is
# Debian's own package for that architecture, installed beside the host's
# (multiarch): the architecture is added to dpkg first.
# The packaged targets' zlib is installed, so that the package's dependency on
# it can be told; s390x, which is not packaged, has it unpacked into the
# build tree (tools/unpack_cross_zlib.sh): installed, it would need the
# target's C library at the host's very version, which the security archive
# does not always carry for s390x.
needed=()
for target in "aarch64-linux-gnu arm64" "s390x-linux-gnu s390x" "arm-linux-gnueabihf armhf"; do
    read -r triple arch <<<"$target"
    command -v "$triple-g++" >/dev/null || needed+=("g++-$triple")
    [ "$arch" = s390x ] && continue
    dpkg --print-foreign-architectures | grep -qx "$arch" || dpkg --add-architecture "$arch"
    dpkg -s "zlib1g-dev:$arch" >/dev/null 2>&1 || needed+=("zlib1g-dev:$arch")
done
command -v qemu-aarch64 >/dev/null || needed+=(qemu-user)
[ -e /usr/src/googletest/CMakeLists.txt ] || needed+=(googletest)
command -v dpkg-shlibdeps >/dev/null || needed+=(dpkg-dev)
command -v file >/dev/null || needed+=(file)
command -v lintian >/dev/null || needed+=(lintian)
bash tools/install_packages.sh --no-install-recommends "${needed[@]}"
bash tools/unpack_cross_zlib.sh s390x s390x-linux-gnu
export LC_ALL=C.UTF-8

fail() {
    echo "cross leg: $*" >&2
    exit 1
}
. .ci/package_checks.sh

for arch in aarch64 s390x armhf; do
    echo "--- make cross ARCH=$arch"
    make cross ARCH="$arch"
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Debian architecture, GNU triple and emulator of each packaged target.  The
# packaged programs are linked dynamically; qemu finds the target's libraries
# under -L (the runs below use relative paths only, which -L leaves alone).
for target in "arm64 aarch64-linux-gnu qemu-aarch64" "armhf arm-linux-gnueabihf qemu-arm"; do
    read -r arch triple qemu <<<"$target"
    echo "--- make package ARCH=$arch"
    rm -f "build-pkg-$arch"/twtune_*.deb
    make package ARCH="$arch"
    findPackage "build-pkg-$arch"
    checkPackageFields "$deb" "$arch"
    root=$scratch/$arch/root
    checkPackageContents "$deb" "$root"
    run=("$qemu" -L "/usr/$triple")
    checkToolRuns "$scratch/$arch" "${run[*]} build-pkg-$arch/make_demo_setup" "${run[@]}" \
        "$root/usr/bin/twtune"
done
echo "cross leg: passed"
