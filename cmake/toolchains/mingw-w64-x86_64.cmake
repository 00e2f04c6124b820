# Cross-builds the Windows (x86-64) tool on Debian with mingw-w64, and runs
# what was built (tests, test discovery) under wine:
#   cmake -S . -B build-win -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
# Needs the packages g++-mingw-w64-x86-64-posix and wine (see
# .ci/legs/40-windows.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix-threads variant: GoogleTest wants std::thread and std::mutex.
set(TWTUNE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TWTUNE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TWTUNE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TWTUNE_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TWTUNE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Linked statically, so that wine (or a bare Windows) needs no DLL of mingw's.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Built programs run under wine, quietly, headless, in a wine prefix of this
# build tree's own (made at configure time by cmake/windows.cmake), with the
# prompts to install wine's .NET and browser engines switched off.
# Without wine the tool still builds; only the tests cannot run.
find_program(TWTUNE_WINE NAMES wine wine64)
if(TWTUNE_WINE)
  set(TWTUNE_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix")
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env WINEDEBUG=-all "WINEPREFIX=${TWTUNE_WINE_PREFIX}" "WINEDLLOVERRIDES=mscoree,mshtml="
      DISPLAY= ${TWTUNE_WINE})
endif()
