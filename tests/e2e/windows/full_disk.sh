#!/bin/sh
# Runs the Windows end-to-end tests FullDisk.* under wine with their files on
# a file system that one setup file fills: a 16 KiB tmpfs, mounted in a mount
# namespace of its own, so that nothing stays mounted whatever happens.  The
# wine server renames and links files itself, so it must run in that
# namespace too: the test runs alone (CTest's RUN_SERIAL), waits for the
# server of the other tests to end, and ends its own when done.
#   full_disk.sh WINE_PREFIX TEST_PROGRAM EMULATOR...
# Exits with 77 (skipped) where a file system cannot be mounted.
set -u
if [ "${1-}" != --inside ]; then
    if [ "$(id -u)" != 0 ] || ! command -v unshare >/dev/null; then
        echo "skipped: mounting a small file system needs root and unshare"
        exit 77
    fi
    disk=$(mktemp -d "${TMPDIR:-/tmp}/twtune-disk-XXXXXX") || exit 1
    status=0
    unshare --mount sh "$0" --inside "$disk" "$@" || status=$?
    rmdir "$disk"
    exit "$status"
fi
disk=$2
prefix=$3
program=$4
shift 4
if ! mount -t tmpfs -o size=16k twtune-disk "$disk"; then
    echo "skipped: no tmpfs could be mounted"
    exit 77
fi
WINEPREFIX=$prefix wineserver -w
status=0
TWTUNE_FULL_DISK="Z:$disk" "$@" "$program" --gtest_filter='FullDisk.*' || status=$?
WINEPREFIX=$prefix wineserver -k 2>/dev/null
exit "$status"
