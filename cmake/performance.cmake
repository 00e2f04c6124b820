# How the release tool is linked.  Batch files and cron jobs start twtune once
# for every setting they change, so the cost of starting the process counts as
# much as the work itself: a static link spares the dynamic loader, which
# otherwise takes most of a short run.  Only the twtune executable is linked
# statically (and the benchmark's floor program, which is measured beside it);
# the tests and the tools stay dynamic.
#
# A sanitized or fuzzing build links dynamically (the sanitizer runtimes need
# it), and so do hosts where a static executable is not to be had.  A Linux
# cross build does too: its tests run the tool under qemu-user through the
# target's dynamic loader (cmake/toolchains/linux-gnu-cross.cmake), linked as
# the target's Debian package has it.
set(twtune_static_default ON)
if(WIN32 OR APPLE OR TWTUNE_SANITIZE OR TWTUNE_FUZZ OR
   (CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL "Linux"))
  set(twtune_static_default OFF)
endif()
option(TWTUNE_STATIC "Link the twtune executable statically" ${twtune_static_default})

set(TWTUNE_STATIC_LINK OFF)
if(TWTUNE_STATIC)
  if(TWTUNE_SANITIZE OR TWTUNE_FUZZ)
    message(STATUS "twtune: static link off, since a sanitizer or fuzzing build links dynamically")
  elseif(WIN32 OR APPLE)
    message(STATUS "twtune: static link off on this host")
  else()
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_LINK_OPTIONS -static)
    check_cxx_source_compiles("#include <cstdio>
      int main() { std::puts(\"\"); try { throw 1; } catch (int) {} return 0; }"
      TWTUNE_STATIC_LINK_WORKS)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(TWTUNE_STATIC_LINK_WORKS)
      set(TWTUNE_STATIC_LINK ON)
    else()
      message(WARNING "twtune: no static C and C++ libraries here; the tool links dynamically")
    endif()
  endif()
endif()

# A tool linked dynamically may still carry the C++ runtime itself, so that
# only the C library is loaded: what a Debian package wants.
option(TWTUNE_STATIC_CXX_RUNTIME
  "Link the C++ runtime into a dynamically linked twtune executable" OFF)

# The tool's target is made after this file is read, so the options are put
# on it at the end of this directory.
function(twtune_link_statically)
  target_link_options(twtune PRIVATE -static)
endfunction()
function(twtune_link_cxx_runtime_statically)
  target_link_options(twtune PRIVATE -static-libstdc++ -static-libgcc)
endfunction()
if(TWTUNE_STATIC_LINK)
  cmake_language(DEFER CALL twtune_link_statically)
elseif(TWTUNE_STATIC_CXX_RUNTIME AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  cmake_language(DEFER CALL twtune_link_cxx_runtime_statically)
endif()
