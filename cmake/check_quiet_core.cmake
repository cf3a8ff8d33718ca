# cmake -DSRC=<src folder> -P check_quiet_core.cmake
# Fails when a source file below the programs, or of the library's
# interface, prints to the console or ends the process: the core hands its
# faults up as values (matrix/fault.h) and its console lines to the caller,
# and only the programs print and exit. The library's sources
# (library_sources.txt, which the library, the R package and the Python
# package are built from) are checked too, with their headers, wherever they
# sit; each of its lines, but for '#' comments, must name a source file of
# src/ as <folder>/<name>.cpp, so that every reader of the list takes the
# same files.
cmake_minimum_required(VERSION 3.25)
set(core profile matrix data cluster update fit impute api)
set(forbidden "(^|[^snf])printf[ \t]*\\(|puts[ \t]*\\(|std::cout|std::cerr|\\bstdout\\b|\\bstderr\\b|(^|[^_a-zA-Z])(exit|_Exit|abort|quick_exit)[ \t]*\\(")
set(faults "")
set(files "")
foreach(layer IN LISTS core)
  file(GLOB in_layer "${SRC}/${layer}/*.h" "${SRC}/${layer}/*.cpp")
  list(APPEND files ${in_layer})
endforeach()
file(STRINGS "${SRC}/library_sources.txt" listed REGEX "^[^#]")
foreach(rel IN LISTS listed)
  if(NOT rel MATCHES "^[a-z0-9_]+/[a-z0-9_]+\\.cpp$" OR NOT EXISTS "${SRC}/${rel}")
    list(APPEND faults "${SRC}/library_sources.txt: '${rel}' is not a source file of src/ (<folder>/<name>.cpp)")
    continue()
  endif()
  string(REGEX REPLACE "\\.cpp$" ".h" header "${rel}")
  list(APPEND files "${SRC}/${rel}")
  if(EXISTS "${SRC}/${header}")
    list(APPEND files "${SRC}/${header}")
  endif()
endforeach()
list(REMOVE_DUPLICATES files)
foreach(file IN LISTS files)
  # One list element per line: a ';' of the code would split a line.
  file(READ "${file}" text)
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(n 0)
  foreach(line IN LISTS lines)
    math(EXPR n "${n} + 1")
    string(REGEX REPLACE "//.*$" "" code "${line}")
    if(code MATCHES "${forbidden}")
      string(STRIP "${line}" shown)
      string(REPLACE "<semicolon>" ";" shown "${shown}")
      list(APPEND faults "${file}:${n}: ${shown}")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "the core or the library prints or ends the process, or the list of the library's sources is not plain:\n${text}")
endif()
message(STATUS "the core neither prints nor ends the process")
