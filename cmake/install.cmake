# Installation and the Debian package: the tool, its manual page, its bash
# completion, its documents and its Ansible collection, with the checks of
# the page and of the completion.
include(GNUInstallDirs)

install(TARGETS twtune RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The JSON Schema of the documents that --json writes and --import reads.
install(FILES schema/twtune.schema.json DESTINATION ${CMAKE_INSTALL_DATADIR}/twtune)

# The Ansible collection twtune.setup, where Ansible looks for collections
# by default.
install(DIRECTORY ansible/ansible_collections/twtune/setup/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/ansible/collections/ansible_collections/twtune/setup
  PATTERN __pycache__ EXCLUDE
  PATTERN *.pyc EXCLUDE)

# The copyright file that Debian expects in the package's doc directory: the
# license with a line that says what it covers.
set(TWTUNE_COPYRIGHT ${CMAKE_CURRENT_BINARY_DIR}/copyright)
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE license_text)
set(copyright_text "twtune, the batch setup utility, is distributed under this license:\n\n${license_text}")
set(old_copyright_text "")
if(EXISTS ${TWTUNE_COPYRIGHT})
  file(READ ${TWTUNE_COPYRIGHT} old_copyright_text)
endif()
if(NOT old_copyright_text STREQUAL copyright_text)
  file(WRITE ${TWTUNE_COPYRIGHT} "${copyright_text}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
install(FILES ${TWTUNE_COPYRIGHT} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Installs a document compressed as Debian keeps manual pages and changelogs,
# where gzip is at hand (no name or time stamp inside, so equal documents give
# equal files), under the name `name`(.gz).
find_program(TWTUNE_GZIP gzip)
function(twtune_install_compressed target source name destination)
  if(TWTUNE_GZIP)
    set(work_dir ${CMAKE_CURRENT_BINARY_DIR}/compressed/${target})
    file(MAKE_DIRECTORY ${work_dir})
    add_custom_command(OUTPUT ${work_dir}/${name}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${work_dir}/${name}
      COMMAND ${TWTUNE_GZIP} -9 -n -f ${work_dir}/${name}
      DEPENDS ${source}
      COMMENT "Compressing ${name}"
      VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${work_dir}/${name}.gz)
    install(FILES ${work_dir}/${name}.gz DESTINATION ${destination})
  else()
    install(FILES ${source} DESTINATION ${destination} RENAME ${name})
  endif()
endfunction()

set(TWTUNE_MAN_PAGE ${CMAKE_CURRENT_SOURCE_DIR}/docs/twtune.1)
twtune_install_compressed(twtune_man_page ${TWTUNE_MAN_PAGE} twtune.1 ${CMAKE_INSTALL_MANDIR}/man1)

# The project's changelog, kept in the form Debian reads; its latest entry
# must name the version being built.
set(TWTUNE_CHANGELOG ${CMAKE_CURRENT_SOURCE_DIR}/docs/changelog)
file(STRINGS ${TWTUNE_CHANGELOG} changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^twtune \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "docs/changelog begins with '${changelog_head}', "
    "not with an entry for twtune ${PROJECT_VERSION}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TWTUNE_CHANGELOG})
twtune_install_compressed(twtune_changelog ${TWTUNE_CHANGELOG} changelog ${CMAKE_INSTALL_DOCDIR})

# The bash completion holds the item names as the tool's own table has them:
# a small program prints them at build time and they are written into the
# script.  A cross build runs it under its emulator; without one, or for
# Windows, there is no completion.
set(TWTUNE_GENERATOR_EMULATOR "")
if(CMAKE_CROSSCOMPILING)
  set(TWTUNE_GENERATOR_EMULATOR "${CMAKE_CROSSCOMPILING_EMULATOR}")
endif()
if(NOT WIN32 AND (NOT CMAKE_CROSSCOMPILING OR TWTUNE_GENERATOR_EMULATOR))
  add_executable(list_item_names tools/list_item_names.cpp)
  target_link_libraries(list_item_names PRIVATE twtune_lib)
  target_compile_options(list_item_names PRIVATE ${TWTUNE_WARNINGS})

  # Ninja makes the folders of a command's outputs; the other generators
  # leave that to the project.
  set(completion_dir ${CMAKE_CURRENT_BINARY_DIR}/completions)
  file(MAKE_DIRECTORY ${completion_dir})
  set(TWTUNE_COMPLETION ${completion_dir}/twtune.bash)
  set(TWTUNE_ITEM_LIST ${completion_dir}/twtune-items.txt)
  set(completion_template ${CMAKE_CURRENT_SOURCE_DIR}/completions/twtune.bash.in)
  add_custom_command(OUTPUT ${TWTUNE_COMPLETION} ${TWTUNE_ITEM_LIST}
    COMMAND ${CMAKE_COMMAND} -DGENERATOR=$<TARGET_FILE:list_item_names>
      "-DEMULATOR=$<JOIN:${TWTUNE_GENERATOR_EMULATOR},|>"
      -DITEMS=${TWTUNE_ITEM_LIST} -DTEMPLATE=${completion_template}
      -DOUTPUT=${TWTUNE_COMPLETION} -P ${CMAKE_CURRENT_LIST_DIR}/make_completion.cmake
    DEPENDS list_item_names ${completion_template} ${CMAKE_CURRENT_LIST_DIR}/make_completion.cmake
    COMMENT "Writing the bash completion with the item names"
    VERBATIM)
  add_custom_target(twtune_completion ALL DEPENDS ${TWTUNE_COMPLETION})
  install(FILES ${TWTUNE_COMPLETION}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME twtune)
endif()

# The checks run by bash, with the names printed by the generator.  They
# start the generator themselves, so a cross build leaves them to the native
# one, which checks the same page and completion.
find_program(TWTUNE_BASH bash)
if(TWTUNE_TESTS AND CMAKE_CROSSCOMPILING AND TARGET list_item_names)
  foreach(check man_page bash_completion)
    twtune_skipped_test(install.${check}
      "its script runs the target's generator without the emulator; the native build checks it")
  endforeach()
elseif(TWTUNE_TESTS AND TWTUNE_BASH AND TARGET list_item_names)
  # The manual page formats without a single warning from man or groff and
  # names every item.
  find_program(TWTUNE_MAN man)
  if(TWTUNE_MAN)
    add_test(NAME install.man_page
      COMMAND ${TWTUNE_BASH} ${CMAKE_CURRENT_SOURCE_DIR}/tests/man/man_page_test.sh
        ${TWTUNE_MAN_PAGE} $<TARGET_FILE:list_item_names>)
  endif()
  add_test(NAME install.bash_completion
    COMMAND ${TWTUNE_BASH} ${CMAKE_CURRENT_SOURCE_DIR}/tests/completion/completion_test.sh
      ${TWTUNE_COMPLETION} $<TARGET_FILE:list_item_names>)
endif()

# "make package": a Debian package of the installed files.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME twtune)
set(CPACK_PACKAGE_VENDOR "twtune developers")
# The maintainer: the packager's own name and address where the Debian
# variables DEBFULLNAME and DEBEMAIL give them, else the project's.
set(twtune_maintainer "twtune maintainers <maintainers@users.noreply.c-seed-f6896eb3.example>")
if(DEFINED ENV{DEBEMAIL} AND DEFINED ENV{DEBFULLNAME})
  set(twtune_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
endif()
set(TWTUNE_MAINTAINER "${twtune_maintainer}" CACHE STRING "Maintainer of the Debian package")
set(CPACK_PACKAGE_CONTACT "${TWTUNE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TWTUNE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch setup utility for the Tidewell v2.0x mailer")
set(CPACK_PACKAGE_DESCRIPTION
  "twtune lists the settings kept in the mailer's binary setup file SETUP.TW and\n"
  "changes them in batch, from the command line or from response files. It checks\n"
  "the file's signature, revision and checksums before it touches it, keeps the\n"
  "previous file as SETUP.BAK and replaces the file in one step, so that it is\n"
  "never missing or half written.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A cross build (cmake/toolchains/linux-gnu-cross.cmake) packages for its
# target's Debian architecture; its shared libraries are those of Debian's
# cross packages, in /usr/<triple>/lib.
if(TWTUNE_DEBIAN_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TWTUNE_DEBIAN_ARCH})
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS /usr/${TWTUNE_CROSS_TRIPLE}/lib)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_checks.cmake)
include(CPack)
