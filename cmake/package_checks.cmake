# Read by cpack before it builds a package: the Debian package's dependencies
# are computed from the binary, which takes dpkg-shlibdeps and file.  Without
# them CPack would quietly make a package that depends on nothing.
if(CPACK_GENERATOR STREQUAL "DEB")
  foreach(tool dpkg-shlibdeps file)
    find_program(tool_path_${tool} ${tool})
    if(NOT tool_path_${tool})
      message(FATAL_ERROR "Building the Debian package needs ${tool} "
        "(apt-get install dpkg-dev file).")
    endif()
  endforeach()
endif()
