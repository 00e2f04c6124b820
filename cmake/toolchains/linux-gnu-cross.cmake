# What every Linux cross build shares; each toolchain file beside this one
# names its target and includes it:
#   TWTUNE_CROSS_TRIPLE   the GNU triple of Debian's cross compiler
#                         (g++-<triple>), whose libraries live in /usr/<triple>
#   TWTUNE_CROSS_QEMU     the qemu-user emulator that runs the target's programs
#   TWTUNE_CROSS_LOADER   the target's dynamic loader, in /usr/<triple>/lib
#   TWTUNE_DEBIAN_ARCH    the target's Debian architecture, for the package
# Programs built (tests, test discovery, the completion's generator, the tool
# that the end-to-end tests start) run under qemu-user through the target's
# own dynamic loader, which finds the target's libraries in /usr/<triple>/lib.
# qemu's -L prefix would find them too, but it also sends every absolute path
# that a program opens, "/" included, into that prefix first, which the tool's
# own name lookup would then see.  A program run so must be linked
# dynamically; cmake/performance.cmake links the tool so in a cross build.
# Without qemu-user the tool still builds; only what runs it cannot.
#
# The target's zlib is Debian's own package for its architecture
# (zlib1g-dev:<arch>, installed beside the host's by multiarch, or unpacked
# into build-cross-zlib/<triple> where it cannot be installed): its
# libraries lie in usr/lib/<triple> and its headers, the same for every
# architecture, in usr/include.  Both are outside the cross root: the cross
# compiler and linker search them after their own, cmake/zlib.cmake is told
# to look there, and the programs run have that folder on their library path
# after the cross libraries' own.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${TWTUNE_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TWTUNE_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${TWTUNE_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A target whose zlib was unpacked rather than installed
# (tools/unpack_cross_zlib.sh) has it under build-cross-zlib/<triple>.
set(twtune_unpacked_zlib ${CMAKE_CURRENT_LIST_DIR}/../../build-cross-zlib/${TWTUNE_CROSS_TRIPLE})
if(EXISTS ${twtune_unpacked_zlib}/usr/lib/${TWTUNE_CROSS_TRIPLE}/libz.so)
  set(TWTUNE_ZLIB_INCLUDE_DIR ${twtune_unpacked_zlib}/usr/include)
  set(TWTUNE_ZLIB_LIBRARY_DIR ${twtune_unpacked_zlib}/usr/lib/${TWTUNE_CROSS_TRIPLE})
else()
  set(TWTUNE_ZLIB_INCLUDE_DIR /usr/include)
  set(TWTUNE_ZLIB_LIBRARY_DIR /usr/lib/${TWTUNE_CROSS_TRIPLE})
endif()

find_program(TWTUNE_QEMU ${TWTUNE_CROSS_QEMU})
if(TWTUNE_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TWTUNE_QEMU} /usr/${TWTUNE_CROSS_TRIPLE}/lib/${TWTUNE_CROSS_LOADER}
      --library-path /usr/${TWTUNE_CROSS_TRIPLE}/lib:${TWTUNE_ZLIB_LIBRARY_DIR})
endif()
