# cmake -DSRC=<src folder> -P check_quiet_core.cmake
# Fails when a source file below the programs, or of the library's
# interface, prints to the console or ends the process: the core hands its
# faults up as values (matrix/fault.h) and its console lines to the caller,
# and only the programs print and exit.
set(core profile matrix data cluster update fit impute api)
set(forbidden "(^|[^snf])printf[ \t]*\\(|puts[ \t]*\\(|std::cout|std::cerr|\\bstdout\\b|\\bstderr\\b|(^|[^_a-zA-Z])(exit|_Exit|abort|quick_exit)[ \t]*\\(")
set(faults "")
foreach(layer IN LISTS core)
  file(GLOB files "${SRC}/${layer}/*.h" "${SRC}/${layer}/*.cpp")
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
endforeach()
if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "the core prints or ends the process:\n${text}")
endif()
message(STATUS "the core neither prints nor ends the process")
