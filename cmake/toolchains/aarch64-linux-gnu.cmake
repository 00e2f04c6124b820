# Cross-builds the tool for 64-bit ARM Linux (arm64) with Debian's
# g++-aarch64-linux-gnu, and runs what was built under qemu-aarch64:
#   cmake -S . -B build-cross-aarch64 -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
# or `make cross ARCH=aarch64`.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TWTUNE_CROSS_TRIPLE aarch64-linux-gnu)
set(TWTUNE_CROSS_QEMU qemu-aarch64)
set(TWTUNE_CROSS_LOADER ld-linux-aarch64.so.1)
set(TWTUNE_DEBIAN_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
