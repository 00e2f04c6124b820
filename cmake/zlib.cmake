# zlib, whose CRC-32 the setup file's checksums are: Debian's zlib1g-dev, for
# mingw-w64 libz-mingw-w64-dev, and for a Linux cross build the target
# architecture's zlib1g-dev (multiarch), which the toolchain files point to.
#
# A statically linked tool, and every Windows program (cmake/windows.cmake
# links them statically), take zlib's static archive; everything else the
# shared library.  The one zlib serves the whole build.  Where an earlier
# configuration found the other kind, it is looked for again.
set(twtune_zlib_kind shared)
if(TWTUNE_STATIC_LINK OR WIN32)
  set(twtune_zlib_kind static)
endif()
if(DEFINED TWTUNE_ZLIB_KIND AND NOT TWTUNE_ZLIB_KIND STREQUAL twtune_zlib_kind)
  unset(ZLIB_LIBRARY CACHE)
  unset(ZLIB_LIBRARY_RELEASE CACHE)
  unset(ZLIB_LIBRARY_DEBUG CACHE)
endif()
set(TWTUNE_ZLIB_KIND ${twtune_zlib_kind} CACHE INTERNAL "The kind of zlib library found")

if(twtune_zlib_kind STREQUAL static)
  # FindZLIB takes static archives only from CMake 3.24 on (ZLIB_USE_STATIC_LIBS);
  # the suffixes it may look for are narrowed instead, which every version
  # honours.
  set(twtune_library_suffixes "${CMAKE_FIND_LIBRARY_SUFFIXES}")
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
endif()
# A cross build whose target's zlib lies outside its root says where
# (cmake/toolchains/linux-gnu-cross.cmake).
if(TWTUNE_ZLIB_INCLUDE_DIR)
  find_path(ZLIB_INCLUDE_DIR zlib.h PATHS ${TWTUNE_ZLIB_INCLUDE_DIR}
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
endif()
if(TWTUNE_ZLIB_LIBRARY_DIR)
  find_library(ZLIB_LIBRARY_RELEASE z PATHS ${TWTUNE_ZLIB_LIBRARY_DIR}
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
endif()
find_package(ZLIB REQUIRED)
if(twtune_zlib_kind STREQUAL static)
  set(CMAKE_FIND_LIBRARY_SUFFIXES "${twtune_library_suffixes}")
endif()
