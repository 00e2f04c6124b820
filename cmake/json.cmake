# nlohmann/json, header only, for the JSON documents and --import; Debian's
# nlohmann-json3-dev puts it in /usr/include (tools/install_build_deps.sh).
#
# A cross build searches only its own root for headers, and must not be handed
# the build host's /usr/include as a whole, whose C headers would shadow the
# target's.  The library's headers are architecture-free, so such a build
# copies them into a folder of their own in the build tree and uses that.
find_path(TWTUNE_NLOHMANN_JSON_DIR nlohmann/json.hpp CMAKE_FIND_ROOT_PATH_BOTH
  DOC "The folder holding nlohmann/json.hpp")
if(NOT TWTUNE_NLOHMANN_JSON_DIR)
  message(FATAL_ERROR "nlohmann/json.hpp not found (Debian package nlohmann-json3-dev; "
    "tools/install_build_deps.sh installs it)")
endif()

set(twtune_json_include ${TWTUNE_NLOHMANN_JSON_DIR})
if(CMAKE_CROSSCOMPILING AND NOT TWTUNE_NLOHMANN_JSON_DIR MATCHES "^${CMAKE_FIND_ROOT_PATH}")
  set(twtune_json_include ${CMAKE_BINARY_DIR}/nlohmann-json)
  file(COPY ${TWTUNE_NLOHMANN_JSON_DIR}/nlohmann DESTINATION ${twtune_json_include})
endif()

add_library(twtune_json INTERFACE)
# As system headers, so that the project's warnings do not look inside them.
target_include_directories(twtune_json SYSTEM INTERFACE ${twtune_json_include})
