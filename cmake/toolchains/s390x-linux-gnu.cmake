# Cross-builds the tool for IBM Z Linux (s390x), a big-endian host, with
# Debian's g++-s390x-linux-gnu, and runs what was built under qemu-s390x:
#   cmake -S . -B build-cross-s390x -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/s390x-linux-gnu.cmake
# or `make cross ARCH=s390x`.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TWTUNE_CROSS_TRIPLE s390x-linux-gnu)
set(TWTUNE_CROSS_QEMU qemu-s390x)
set(TWTUNE_CROSS_LOADER ld64.so.1)
set(TWTUNE_DEBIAN_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
