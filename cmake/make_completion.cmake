# Script mode: writes the bash completion with the item names embedded.
#   cmake -DGENERATOR=<list_item_names> [-DEMULATOR=<command|option|...>]
#         -DITEMS=<names.txt> -DTEMPLATE=<twtune.bash.in> -DOUTPUT=<twtune.bash>
#         -P make_completion.cmake
# EMULATOR, its words parted by '|', runs the generator of a cross build.
# The names come from the tool's own item table through the generator; they
# are kept in ITEMS too, one per line, as the generator printed them.
# In a sanitized build the generator is sanitized too; leak checking cannot
# run in every container, and a program that only prints has no leak to find.
if(DEFINED ENV{ASAN_OPTIONS})
  set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:detect_leaks=0")
else()
  set(ENV{ASAN_OPTIONS} "detect_leaks=0")
endif()
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} "${GENERATOR}" OUTPUT_FILE "${ITEMS}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed: ${status}")
endif()
file(STRINGS "${ITEMS}" names)
list(LENGTH names count)
if(count EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} printed no item names")
endif()
list(JOIN names "\n    " TWTUNE_ITEM_NAMES)
set(TWTUNE_ITEM_NAMES "    ${TWTUNE_ITEM_NAMES}")
execute_process(COMMAND ${emulator} "${GENERATOR}" --flags OUTPUT_VARIABLE flags RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} --flags failed: ${status}")
endif()
string(STRIP "${flags}" flags)
string(REPLACE "\n" " " TWTUNE_FLAG_NAMES "${flags}")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
