# mlfs_split_profile_free(<free> <profiled> <source>...) sorts the sources
# into those whose code does not depend on the profile (no header they
# include, directly or through others, is profile/selected_profile.h, the
# header that each profile's build puts on the include path) and the others.
# The free ones are compiled once for every profile; the others once per
# profile. Quoted includes are followed below src/ and include/; a header
# found in neither (a generated one) is taken to depend on the profile, so a
# doubtful source is compiled per profile, never shared wrongly.
function(mlfs_split_profile_free free profiled)
  set(free_list "")
  set(profiled_list "")
  foreach(source IN LISTS ARGN)
    _mlfs_depends_on_profile("${source}" depends)
    if(depends)
      list(APPEND profiled_list "${source}")
    else()
      list(APPEND free_list "${source}")
    endif()
  endforeach()
  set(${free} "${free_list}" PARENT_SCOPE)
  set(${profiled} "${profiled_list}" PARENT_SCOPE)
endfunction()

# Whether `file` reaches profile/selected_profile.h; each file's answer is
# kept in a global property, so that a header is read once per configure.
function(_mlfs_depends_on_profile file out)
  get_property(known GLOBAL PROPERTY "MLFS_PROFILE_DEPENDS_${file}" SET)
  if(known)
    get_property(answer GLOBAL PROPERTY "MLFS_PROFILE_DEPENDS_${file}")
    set(${out} ${answer} PARENT_SCOPE)
    return()
  endif()
  # Marked before the includes are followed, so that a cycle of headers
  # guarded by #pragma once ends.
  set_property(GLOBAL PROPERTY "MLFS_PROFILE_DEPENDS_${file}" OFF)
  set(answer OFF)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*$" "\\1" name "${line}")
    if(name STREQUAL "profile/selected_profile.h")
      set(answer ON)
      break()
    endif()
    get_filename_component(here "${file}" DIRECTORY)
    set(found "")
    foreach(dir IN ITEMS "${here}" "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/include")
      if(EXISTS "${dir}/${name}")
        set(found "${dir}/${name}")
        break()
      endif()
    endforeach()
    if(NOT found)
      set(answer ON)
      break()
    endif()
    cmake_path(NORMAL_PATH found)
    _mlfs_depends_on_profile("${found}" nested)
    if(nested)
      set(answer ON)
      break()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY "MLFS_PROFILE_DEPENDS_${file}" ${answer})
  set(${out} ${answer} PARENT_SCOPE)
endfunction()
