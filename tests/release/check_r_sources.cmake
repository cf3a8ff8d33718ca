# cmake -DFILE=<sources.txt> -DEXPECTED=<list> -P check_r_sources.cmake:
# the file lists exactly the expected sources, one per line, in any order.
file(STRINGS "${FILE}" listed)
list(SORT listed)
set(expected ${EXPECTED})
list(SORT expected)
if(NOT listed STREQUAL expected)
  set(missing ${expected})
  list(REMOVE_ITEM missing ${listed})
  set(extra ${listed})
  list(REMOVE_ITEM extra ${expected})
  message(FATAL_ERROR "${FILE} does not list the library's sources: missing '${missing}', "
                      "not in the library '${extra}'")
endif()
