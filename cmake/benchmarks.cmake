# Micro-benchmarks of the tool's repeated steps with Google Benchmark, built
# where the library is found (Debian: libbenchmark-dev).  `make bench` runs
# them after the whole-process figures of bench/run_bench.py, which carry the
# targets; these only inform.
if(NOT WIN32 AND NOT TWTUNE_FUZZ)
  find_package(benchmark QUIET)
endif()

if(benchmark_FOUND)
  add_executable(twtune_micro_bench bench/micro_bench.cpp tests/support/memory_platform.cpp)
  target_include_directories(twtune_micro_bench PRIVATE tests/support)
  target_link_libraries(twtune_micro_bench PRIVATE twtune_builder benchmark::benchmark)
  target_compile_options(twtune_micro_bench PRIVATE ${TWTUNE_WARNINGS})
endif()

# The floor program that bench/run_bench.py sets the tool's figures beside:
# only the file calls of an update, linked the way the tool is.
if(NOT WIN32 AND NOT TWTUNE_FUZZ)
  add_executable(twtune_floor bench/floor_program.cpp)
  target_compile_options(twtune_floor PRIVATE ${TWTUNE_WARNINGS})
  if(TWTUNE_STATIC_LINK)
    target_link_options(twtune_floor PRIVATE -static)
  endif()
endif()
