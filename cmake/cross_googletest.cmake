# A cross build (Windows with mingw-w64, Linux on another processor) finds no
# GoogleTest built for its target: it builds one from the sources of Debian's
# googletest package, with the target's compiler.
if(NOT CMAKE_CROSSCOMPILING OR NOT TWTUNE_TESTS OR TARGET GTest::gtest)
  return()
endif()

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
# GCC 12 sees an overlapping copy in a string insertion of gtest.cc that
# cannot happen (its -Wrestrict, at this optimisation); GoogleTest's own
# sources are not the project's to change.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND TARGET gtest)
  target_compile_options(gtest PRIVATE -Wno-restrict)
endif()
