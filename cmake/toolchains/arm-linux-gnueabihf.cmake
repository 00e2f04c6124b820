# Cross-builds the tool for 32-bit ARM Linux with hardware floating point
# (armhf, ARMv7-A) with Debian's g++-arm-linux-gnueabihf, and runs what was
# built under qemu-arm:
#   cmake -S . -B build-cross-armhf -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
# or `make cross ARCH=armhf`.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TWTUNE_CROSS_TRIPLE arm-linux-gnueabihf)
set(TWTUNE_CROSS_QEMU qemu-arm)
set(TWTUNE_CROSS_LOADER ld-linux-armhf.so.3)
set(TWTUNE_DEBIAN_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
