# cmake -DSRC=<src folder> -P check_includes.cmake
# Fails when a source file includes a header of a folder above its own. The
# folders of src/ in their order from the bottom: the matrix toolkit (with
# the fault that every layer throws), the profile, the data, the per-unit computations, the parameter updates, the
# fit loop, the draws of the imputations, the two programs (the estimator and
# the summary), which do not include each other, and on top the library's
# interface (api), which may include the public header mlfs/mlfs.h.
set(layers matrix profile data cluster update fit impute program summary api)
set(level_matrix 0)
set(level_profile 1)
set(level_data 2)
set(level_cluster 3)
set(level_update 4)
set(level_fit 5)
set(level_impute 6)
set(level_program 7)
set(level_summary 7)
set(level_api 8)

set(faults "")
foreach(layer IN LISTS layers)
  file(GLOB files "${SRC}/${layer}/*.h" "${SRC}/${layer}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"/]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"/]+)/.*$" "\\1" target "${line}")
      if(target STREQUAL "mlfs" AND layer STREQUAL "api")
        # include/mlfs: the public header, which the api implements.
      elseif(NOT DEFINED level_${target})
        list(APPEND faults "${file}: includes \"${target}/...\", which is not a folder of src/")
      elseif(level_${target} GREATER level_${layer} OR
             (level_${target} EQUAL level_${layer} AND NOT target STREQUAL layer))
        list(APPEND faults "${file}: ${layer}/ includes ${target}/, which is not below it")
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "includes that run upward:\n${text}")
endif()
message(STATUS "every include of src/ runs downward")
