# libFuzzer targets under fuzz/ (Clang only).  They link their own copy of the
# library, built with the fuzzer's coverage instrumentation and the address
# and undefined-behaviour sanitizers, together with the setup-file builder and
# the in-memory platform; the tool and the tests are left as they are.
option(TWTUNE_FUZZ "Build the libFuzzer targets under fuzz/ (needs Clang)" OFF)

if(TWTUNE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TWTUNE_FUZZ needs Clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  set(TWTUNE_FUZZ_SANITIZERS
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

  get_target_property(TWTUNE_FUZZ_LIB_SOURCES twtune_lib SOURCES)
  add_library(twtune_fuzz_lib STATIC ${TWTUNE_FUZZ_LIB_SOURCES}
    tools/setup_builder.cpp tests/support/memory_platform.cpp)
  target_include_directories(twtune_fuzz_lib PUBLIC src tools tests/support)
  target_link_libraries(twtune_fuzz_lib PRIVATE ZLIB::ZLIB)
  target_link_libraries(twtune_fuzz_lib PUBLIC twtune_json)
  target_compile_options(twtune_fuzz_lib PRIVATE ${TWTUNE_WARNINGS}
    -fsanitize=fuzzer-no-link ${TWTUNE_FUZZ_SANITIZERS})

  set(TWTUNE_FUZZ_TARGETS apply_parameter_fuzz response_file_fuzz load_setup_fuzz
    import_items_fuzz)
  foreach(target IN LISTS TWTUNE_FUZZ_TARGETS)
    add_executable(${target} fuzz/${target}.cpp)
    target_link_libraries(${target} PRIVATE twtune_fuzz_lib)
    target_compile_options(${target} PRIVATE ${TWTUNE_WARNINGS} -fsanitize=fuzzer ${TWTUNE_FUZZ_SANITIZERS})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer ${TWTUNE_FUZZ_SANITIZERS})
  endforeach()
  add_custom_target(fuzzers DEPENDS ${TWTUNE_FUZZ_TARGETS})
endif()
