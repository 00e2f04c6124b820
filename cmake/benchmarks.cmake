# The floor program that bench/run_bench.py sets the tool's figures beside:
# only the system calls of a safe save of the setup file, linked the way the
# tool is.
if(NOT WIN32 AND NOT TWTUNE_FUZZ)
  add_executable(twtune_floor bench/floor_program.cpp)
  target_compile_options(twtune_floor PRIVATE ${TWTUNE_WARNINGS})
  if(TWTUNE_STATIC_LINK)
    target_link_options(twtune_floor PRIVATE -static)
  endif()
endif()
