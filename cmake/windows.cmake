# The Windows host.  Programs built with mingw are linked statically, so they
# need no DLL of mingw's.  A cross build from Linux (see
# cmake/toolchains/mingw-w64-x86_64.cmake) builds GoogleTest from Debian's
# sources and gets the wine prefix that runs its tests ready.
if(NOT WIN32)
  return()
endif()

if(MINGW)
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()

if(TWTUNE_TESTS AND NOT TARGET GTest::gtest)
  set(TWTUNE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
  if(NOT EXISTS "${TWTUNE_GOOGLETEST_SOURCE}/CMakeLists.txt")
    message(FATAL_ERROR "No GoogleTest sources in ${TWTUNE_GOOGLETEST_SOURCE} (Debian package googletest)")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # Its headers count as system headers, so the tests' warnings skip them.
  set(TWTUNE_GOOGLETEST_SYSTEM "")
  if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.25)
    set(TWTUNE_GOOGLETEST_SYSTEM SYSTEM)
  endif()
  add_subdirectory("${TWTUNE_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest"
                   EXCLUDE_FROM_ALL ${TWTUNE_GOOGLETEST_SYSTEM})
endif()

# wine makes its prefix on first use; made here once, the tests that CTest runs
# side by side do not race to make it.
if(TWTUNE_WINE_PREFIX AND CMAKE_CROSSCOMPILING_EMULATOR AND NOT EXISTS "${TWTUNE_WINE_PREFIX}/system.reg")
  message(STATUS "Making the wine prefix ${TWTUNE_WINE_PREFIX}")
  execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init
                  RESULT_VARIABLE TWTUNE_WINEBOOT_RESULT OUTPUT_QUIET ERROR_QUIET)
  # The prefix is complete once its wine server has written it out and ended.
  execute_process(COMMAND env "WINEPREFIX=${TWTUNE_WINE_PREFIX}" wineserver -w)
  if(NOT EXISTS "${TWTUNE_WINE_PREFIX}/system.reg")
    message(FATAL_ERROR "wine could not make its prefix ${TWTUNE_WINE_PREFIX} (${TWTUNE_WINEBOOT_RESULT})")
  endif()
endif()
