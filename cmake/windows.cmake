# The Windows host.  Programs built with mingw are linked statically, so they
# need no DLL of mingw's.  A cross build from Linux (see
# cmake/toolchains/mingw-w64-x86_64.cmake) gets the wine prefix that runs its
# tests ready; cmake/cross_googletest.cmake builds GoogleTest for it.
if(NOT WIN32)
  return()
endif()

if(MINGW)
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()

# wine makes its prefix on first use; made here once, the tests that CTest runs
# side by side do not race to make it.
if(TWTUNE_TESTS AND TWTUNE_WINE_PREFIX AND CMAKE_CROSSCOMPILING_EMULATOR AND NOT EXISTS "${TWTUNE_WINE_PREFIX}/system.reg")
  message(STATUS "Making the wine prefix ${TWTUNE_WINE_PREFIX}")
  execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init
                  RESULT_VARIABLE TWTUNE_WINEBOOT_RESULT OUTPUT_QUIET ERROR_QUIET)
  # The prefix is complete once its wine server has written it out and ended.
  execute_process(COMMAND env "WINEPREFIX=${TWTUNE_WINE_PREFIX}" wineserver -w)
  if(NOT EXISTS "${TWTUNE_WINE_PREFIX}/system.reg")
    message(FATAL_ERROR "wine could not make its prefix ${TWTUNE_WINE_PREFIX} (${TWTUNE_WINEBOOT_RESULT})")
  endif()
endif()
