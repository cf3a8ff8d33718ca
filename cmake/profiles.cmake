# Profiles from their description files.
#
# A description (profiles/*.profile) holds one `key = value` per line; `#`
# starts a comment and blank lines are ignored. mlfs_read_profile parses and
# checks one; mlfs_profile_header turns it into the header that the core is
# compiled with; mlfs_add_profile also makes the profile's core library and
# program. Every fault stops the configuration with "<file>:<line>: <what>"
# on a line of its own.
# src/profile/description.cpp reads descriptions for mlfs_summary with the
# same rules and the same messages; tests/profile checks that both agree.

set(MLFS_PROFILE_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# Keys in the order of the messages.
set(MLFS_PROFILE_KEYS name nW2 nZR nDR nZC nDC xbetaR_layout file_L2 file_L1R file_L1C
  xbetaR xbetaC xbetaY nY2 nYR nYC)
# xbetaR_layout is required unless xbetaR is given.
set(MLFS_PROFILE_REQUIRED name nW2 nZR nDR nZC nDC)
# The ranges of the counts come from the core's one table of size names
# (src/profile/size_names.h, with the limits of src/profile/description.h),
# so that both readers of descriptions take the same ones.
function(_mlfs_read_count_ranges)
  set(dir ${MLFS_PROFILE_CMAKE_DIR}/../src/profile/)
  cmake_path(NORMAL_PATH dir)
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
      ${dir}description.h ${dir}size_names.h)
  endif()
  file(READ ${dir}description.h limits)
  string(REGEX MATCHALL "inline constexpr int kMax[A-Za-z0-9]+ = [0-9]+" limits "${limits}")
  foreach(limit IN LISTS limits)
    string(REGEX REPLACE "^inline constexpr int (kMax[A-Za-z0-9]+) = ([0-9]+)$" "\\1;\\2" pair "${limit}")
    list(GET pair 0 name)
    list(GET pair 1 value)
    set(max_${name} ${value})
  endforeach()
  file(READ ${dir}size_names.h table)
  string(REGEX MATCHALL "{\"n[A-Za-z0-9]+\", &ModelSizes::[A-Za-z0-9]+, [0-9]+, kMax[A-Za-z0-9]+}"
    counts "${table}")
  set(found "")
  foreach(count IN LISTS counts)
    string(REGEX REPLACE "^{\"([A-Za-z0-9]+)\", &ModelSizes::[A-Za-z0-9]+, ([0-9]+), (kMax[A-Za-z0-9]+)}$"
      "\\1;\\2;\\3" entry "${count}")
    list(GET entry 0 key)
    list(GET entry 1 lo)
    list(GET entry 2 limit)
    if(NOT DEFINED max_${limit})
      message(FATAL_ERROR "${dir}size_names.h: the range of ${key} names ${limit}, which ${dir}description.h does not define")
    endif()
    set(_mlfs_min_${key} ${lo} PARENT_SCOPE)
    set(_mlfs_max_${key} ${max_${limit}} PARENT_SCOPE)
    list(APPEND found ${key})
  endforeach()
  list(SORT found)
  if(NOT found STREQUAL "nDC;nDR;nW2;nY2;nYC;nYR;nZC;nZR")
    message(FATAL_ERROR "${dir}size_names.h: the ranges of the counts nW2, nZR, nDR, nZC, nDC, nY2, nYR and nYC were not all found (found: ${found})")
  endif()
endfunction()
_mlfs_read_count_ranges()

# The message goes to standard error as one line, as a compiler's would;
# CMake's own error block below it would wrap it.
function(_mlfs_profile_fail file line what)
  if(line)
    message(NOTICE "${file}:${line}: ${what}")
  else()
    message(NOTICE "${file}: ${what}")
  endif()
  message(FATAL_ERROR "the profile description ${file} is not valid (see the line above)")
endfunction()

# Text of the description as a message shows it: at most 200 bytes, then
# "..." and its length, as src/profile/description.cpp shows it (which also
# writes control bytes and bytes that are not UTF-8 as \xNN).
function(_mlfs_shown text out)
  string(LENGTH "${text}" n)
  if(n GREATER 200)
    string(SUBSTRING "${text}" 0 200 head)
    set(text "${head}... (${n} characters)")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Checks the value of one key; `value` is stripped and not empty.
function(_mlfs_check_value file line key value)
  _mlfs_shown("${value}" shown)
  if(key STREQUAL "name")
    if(NOT value MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
      _mlfs_profile_fail("${file}" ${line}
        "name '${shown}' is not a plain identifier (a letter or '_', then letters, digits or '_')")
    endif()
  elseif(key MATCHES "^n")
    set(lo ${_mlfs_min_${key}})
    set(hi ${_mlfs_max_${key}})
    set(ok FALSE)
    if(value MATCHES "^[0-9]+$")
      string(REGEX REPLACE "^0+([0-9])" "\\1" number "${value}")
      string(LENGTH "${number}" digits)
      if(digits LESS 4 AND NOT number LESS lo AND NOT number GREATER hi)
        set(ok TRUE)
      endif()
    endif()
    if(NOT ok)
      _mlfs_profile_fail("${file}" ${line}
        "${key} must be a whole number from ${lo} to ${hi}, not '${shown}'")
    endif()
  elseif(key STREQUAL "xbetaR_layout")
    if(NOT value STREQUAL "full" AND NOT value STREQUAL "first_five_and_constant")
      _mlfs_profile_fail("${file}" ${line}
        "xbetaR_layout must be full or first_five_and_constant, not '${shown}'")
    endif()
  elseif(key MATCHES "^xbeta")
    # Checked against the counts once all keys are read.
  else()  # a file name
    if(NOT value MATCHES "^[A-Za-z0-9_][A-Za-z0-9._-]*$")
      _mlfs_profile_fail("${file}" ${line}
        "${key} '${shown}' is not a plain file name (letters, digits, '.', '_' or '-', no folder)")
    endif()
  endif()
endfunction()

# The columns of a level-2 design key for q coefficients ("1 w1 w3 | 1":
# one group of terms per coefficient): sets <out> to the list of
# "<row>,<element of X2>" of its columns, in order; `what` names the
# coefficients in the messages.
function(_mlfs_parse_design file line key value q nW2 what unit out)
  # A ';' would split CMake's lists: it stands for itself in the messages.
  string(REPLACE ";" "<semicolon>" text "${value}")
  string(REGEX REPLACE "[^|]" "" bars "${text}")
  string(LENGTH "${bars}" groups)
  math(EXPR groups "${groups} + 1")
  if(NOT groups EQUAL q)
    if(groups EQUAL 1)
      set(word group)
    else()
      set(word groups)
    endif()
    _mlfs_profile_fail("${file}" ${line}
      "${key} gives ${groups} ${word} of terms for the ${q} ${what}: give one group per ${unit}, separated by '|'")
  endif()
  if(nW2 EQUAL 0)
    set(covariates "there are no level-2 covariates")
  elseif(nW2 EQUAL 1)
    set(covariates "w1 for the level-2 covariate")
  else()
    set(covariates "w1 to w${nW2} for a level-2 covariate")
  endif()
  set(columns "")
  set(zero_group "")
  set(row 0)
  set(rest "${text}")
  while(row LESS groups)
    math(EXPR number "${row} + 1")
    # The next group: up to the next '|' (string operations, which keep an
    # empty group, unlike lists in every policy setting).
    string(FIND "${rest}" "|" bar)
    if(bar EQUAL -1)
      set(group "${rest}")
      set(rest "")
    else()
      string(SUBSTRING "${rest}" 0 ${bar} group)
      math(EXPR after "${bar} + 1")
      string(SUBSTRING "${rest}" ${after} -1 rest)
    endif()
    string(REGEX MATCHALL "[^ \t\r\n]+" terms "${group}")
    # The single term 0: the coefficient's mean is 0, a row without columns.
    if(terms STREQUAL "0")
      if(zero_group STREQUAL "")
        set(zero_group ${number})
      endif()
      math(EXPR row "${row} + 1")
      continue()
    endif()
    set(seen "")
    set(count 0)
    foreach(t IN LISTS terms)
      if(t STREQUAL "0")
        _mlfs_profile_fail("${file}" ${line}
          "${key}: group ${number} gives 0 (a mean of 0) with other terms: give 0 alone")
      endif()
      set(c -1)
      if(t STREQUAL "1")
        set(c 0)
      elseif(t MATCHES "^w([1-9][0-9]?[0-9]?)$")
        set(c ${CMAKE_MATCH_1})
        if(c GREATER nW2)
          set(c -1)
        endif()
      endif()
      if(c EQUAL -1)
        string(REPLACE "<semicolon>" ";" shown "${t}")
        _mlfs_shown("${shown}" shown)
        _mlfs_profile_fail("${file}" ${line}
          "${key}: '${shown}' is not a term (1 for the constant, ${covariates})")
      endif()
      list(FIND seen ${c} again)
      if(NOT again EQUAL -1)
        _mlfs_profile_fail("${file}" ${line}
          "${key}: the term '${t}' is given twice in group ${number}")
      endif()
      list(APPEND seen ${c})
      list(APPEND columns "${row},${c}")
      math(EXPR count "${count} + 1")
    endforeach()
    if(count EQUAL 0)
      _mlfs_profile_fail("${file}" ${line}
        "${key}: group ${number} has no term (give 1 for a constant mean, or 0 for a mean of 0)")
    endif()
    math(EXPR row "${row} + 1")
  endwhile()
  set(${out} "${columns}" PARENT_SCOPE)
  set(${out}_zero_group "${zero_group}" PARENT_SCOPE)
endfunction()

# Every one of q coefficients on all p2 elements of X2.
function(_mlfs_full_design q p2 out)
  set(columns "")
  math(EXPR last_row "${q} - 1")
  math(EXPR last_c "${p2} - 1")
  foreach(row RANGE ${last_row})
    foreach(c RANGE ${last_c})
      list(APPEND columns "${row},${c}")
    endforeach()
  endforeach()
  set(${out} "${columns}" PARENT_SCOPE)
endfunction()

# The columns as a C++ initializer: {{row, element}, ...}.
function(_mlfs_design_initializer columns out_text)
  set(text "")
  foreach(col IN LISTS columns)
    string(REPLACE "," ", " pair "${col}")
    if(text STREQUAL "")
      set(text "{${pair}}")
    else()
      string(APPEND text ", {${pair}}")
    endif()
  endforeach()
  set(${out_text} "{${text}}" PARENT_SCOPE)
endfunction()

# mlfs_read_profile(<file> <prefix>) sets <prefix>_<key> for every key (the
# counts and file names with their defaults), <prefix>_<key>_line (0 for a
# default), <prefix>_general (the program runs on the core for shapes read
# at run time) and for the level-2 designs of the kind-R and kind-C
# coefficients and of the level-2 outcome <prefix>_design_R, _C, _Y (C++
# initializers of their columns). The sizes that follow from the counts are
# computed by the C++ (src/profile/model_sizes.h), not here.
function(mlfs_read_profile file prefix)
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    _mlfs_profile_fail("${file}" 0 "cannot read the profile description")
  endif()
  file(READ "${file}" text)
  foreach(key IN LISTS MLFS_PROFILE_KEYS)
    set(line_${key} 0)
  endforeach()
  set(n 0)
  set(more TRUE)
  while(more)
    string(FIND "${text}" "\n" nl)
    if(nl EQUAL -1)
      set(line "${text}")
      set(more FALSE)
    else()
      string(SUBSTRING "${text}" 0 ${nl} line)
      math(EXPR next "${nl} + 1")
      string(SUBSTRING "${text}" ${next} -1 text)
    endif()
    math(EXPR n "${n} + 1")
    string(FIND "${line}" "#" hash)
    if(NOT hash EQUAL -1)
      string(SUBSTRING "${line}" 0 ${hash} line)
    endif()
    string(STRIP "${line}" line)
    if("${line}" STREQUAL "")
      continue()
    endif()
    string(FIND "${line}" "=" eq)
    _mlfs_shown("${line}" shown)
    if(eq EQUAL -1)
      _mlfs_profile_fail("${file}" ${n} "expected 'key = value', not '${shown}'")
    endif()
    string(SUBSTRING "${line}" 0 ${eq} key)
    math(EXPR after "${eq} + 1")
    string(SUBSTRING "${line}" ${after} -1 value)
    string(STRIP "${key}" key)
    string(STRIP "${value}" value)
    if("${key}" STREQUAL "")
      _mlfs_profile_fail("${file}" ${n} "expected 'key = value', not '${shown}'")
    endif()
    list(FIND MLFS_PROFILE_KEYS "${key}" known)
    if(known EQUAL -1)
      list(JOIN MLFS_PROFILE_KEYS ", " keys)
      _mlfs_shown("${key}" shown)
      _mlfs_profile_fail("${file}" ${n} "unknown key '${shown}' (the keys are ${keys})")
    endif()
    if(NOT line_${key} EQUAL 0)
      _mlfs_profile_fail("${file}" ${n} "key '${key}' is given twice (first on line ${line_${key}})")
    endif()
    if("${value}" STREQUAL "")
      _mlfs_profile_fail("${file}" ${n} "key '${key}' has no value")
    endif()
    _mlfs_check_value("${file}" ${n} ${key} "${value}")
    set(line_${key} ${n})
    set(value_${key} "${value}")
  endwhile()

  foreach(key IN LISTS MLFS_PROFILE_REQUIRED)
    if(line_${key} EQUAL 0)
      _mlfs_profile_fail("${file}" 0 "missing key '${key}'")
    endif()
  endforeach()
  if(line_xbetaR_layout EQUAL 0 AND line_xbetaR EQUAL 0)
    _mlfs_profile_fail("${file}" 0 "missing key 'xbetaR_layout'")
  endif()
  if(NOT line_xbetaR_layout EQUAL 0 AND NOT line_xbetaR EQUAL 0)
    set(at ${line_xbetaR_layout})
    if(line_xbetaR GREATER at)
      set(at ${line_xbetaR})
    endif()
    _mlfs_profile_fail("${file}" ${at} "give either xbetaR_layout or xbetaR, not both")
  endif()
  foreach(key nY2 nYR nYC)
    if(line_${key} EQUAL 0)
      set(value_${key} 1)
    endif()
  endforeach()
  foreach(key IN LISTS MLFS_PROFILE_KEYS)
    if(key MATCHES "^n")
      string(REGEX REPLACE "^0+([0-9])" "\\1" value_${key} "${value_${key}}")
    endif()
  endforeach()
  set(name "${value_name}")

  if(value_nYC EQUAL 0)
    # No kind-C records: nothing of kind C may be given.
    foreach(key nZC nDC)
      if(NOT value_${key} EQUAL 0)
        _mlfs_profile_fail("${file}" ${line_${key}}
          "${key} must be 0 when nYC = 0 (there are no kind-C records)")
      endif()
    endforeach()
    foreach(key xbetaC file_L1C)
      if(NOT line_${key} EQUAL 0)
        _mlfs_profile_fail("${file}" ${line_${key}}
          "${key} cannot be given when nYC = 0 (there are no kind-C records)")
      endif()
    endforeach()
  endif()
  math(EXPR qR "${value_nYR} * (${value_nZR} + 1)")
  math(EXPR qC "${value_nYC} * (${value_nZC} + 1)")
  math(EXPR p2 "${value_nW2} + 1")
  foreach(kind R C)
    set(coefficients_${kind} "kind-${kind} coefficients (the intercept, then one per z-covariate")
    if(value_nY${kind} GREATER 1)
      string(APPEND coefficients_${kind} ", for each outcome in turn")
    endif()
    string(APPEND coefficients_${kind} ")")
  endforeach()
  if(NOT line_xbetaR EQUAL 0)
    _mlfs_parse_design("${file}" ${line_xbetaR} xbetaR "${value_xbetaR}" ${qR} ${value_nW2}
      "${coefficients_R}" coefficient design_R)
  elseif(value_xbetaR_layout STREQUAL "first_five_and_constant")
    if(NOT value_nZR EQUAL 1 OR value_nW2 LESS 4 OR NOT value_nYR EQUAL 1)
      _mlfs_profile_fail("${file}" ${line_xbetaR_layout}
        "xbetaR_layout first_five_and_constant needs nZR = 1, nW2 >= 4 and nYR = 1 (here nZR = ${value_nZR}, nW2 = ${value_nW2}, nYR = ${value_nYR})")
    endif()
    set(design_R "0,0;0,1;0,2;0,3;0,4;1,0")
  else()
    _mlfs_full_design(${qR} ${p2} design_R)
  endif()
  if(NOT line_xbetaC EQUAL 0)
    _mlfs_parse_design("${file}" ${line_xbetaC} xbetaC "${value_xbetaC}" ${qC} ${value_nW2}
      "${coefficients_C}" coefficient design_C)
  else()
    _mlfs_full_design(${qC} ${p2} design_C)
  endif()
  if(NOT line_xbetaY EQUAL 0 AND value_nY2 EQUAL 0)
    _mlfs_profile_fail("${file}" ${line_xbetaY}
      "xbetaY cannot be given when nY2 = 0 (there is no level-2 outcome)")
  endif()
  if(value_nY2 EQUAL 1)
    set(outcomes "level-2 outcome")
  else()
    set(outcomes "level-2 outcomes")
  endif()
  if(NOT line_xbetaY EQUAL 0)
    _mlfs_parse_design("${file}" ${line_xbetaY} xbetaY "${value_xbetaY}" ${value_nY2} ${value_nW2}
      "${outcomes}" outcome design_Y)
  elseif(value_nY2 GREATER 0)
    _mlfs_full_design(${value_nY2} ${p2} design_Y)
  else()
    set(design_Y "")
  endif()

  # Outside the first model (one outcome per unit and per record of each of
  # two kinds, fixed covariates of both): the general passes.
  if(value_nY2 EQUAL 1 AND value_nYR EQUAL 1 AND value_nYC EQUAL 1 AND value_nDR GREATER 0
     AND value_nDC GREATER 0)
    set(general FALSE)
  else()
    set(general TRUE)
  endif()
  # A program built for one profile holds every row of its designs at
  # compile time, each with a column: a mean of 0 is for the core that reads
  # shapes at run time.
  if(NOT general)
    foreach(block R C Y)
      set(key xbeta${block})
      if(NOT "${design_${block}_zero_group}" STREQUAL "")
        _mlfs_profile_fail("${file}" ${line_${key}}
          "${key}: group ${design_${block}_zero_group} is 0 (a mean of 0), which a program built for a profile does not take: run this shape through mlfs --profile")
      endif()
    endforeach()
  endif()

  # The data files against each other and against every other file of a run.
  set(roles_file_L2 "${name}L2.dat")
  set(roles_file_L1R "${name}L1R.dat")
  set(roles_file_L1C "${name}L1C.dat")
  # A data file under any name that a run writes, or removes at start-up,
  # would be lost to the run itself.
  set(written_names "${name}.out" "${name}.alp" "${name}.sgRR" "${name}.sgCC"
    "${name}.v2" "${name}.S2I" "${name}.itr" l2res.out l1Rres.out l1Cres.out
    "${name}.vcov_observed" "${name}.vcov_robust" "${name}.imp_L2" "${name}.imp_L1R"
    "${name}.imp_L1C" "${name}.imp_theta")
  set(written_roles "the report file" "the alpha file" "the sgRR file"
    "the sgCC file" "the v2 file" "the S2I file" "the pass-count file"
    "a unit result file" "a unit result file" "a unit result file"
    "a covariance file" "a covariance file" "an imputation file" "an imputation file"
    "an imputation file" "an imputation file")
  set(fixed_names "${name}.init" ${written_names})
  set(fixed_roles "the initial-value file" ${written_roles})
  foreach(written role IN ZIP_LISTS written_names written_roles)
    list(APPEND fixed_names "${written}.tmp")
    list(APPEND fixed_roles "the temporary file of ${role}")
  endforeach()
  set(earlier "")
  set(data_files file_L2 file_L1R file_L1C)
  if(value_nYC EQUAL 0)
    set(data_files file_L2 file_L1R)
    set(roles_file_L1C "")
  endif()
  foreach(key IN LISTS data_files)
    if(NOT line_${key} EQUAL 0)
      set(roles_${key} "${value_${key}}")
    endif()
    set(f "${roles_${key}}")
    foreach(other IN LISTS earlier)
      if(f STREQUAL roles_${other})
        set(at ${line_${key}})
        if(at EQUAL 0)
          set(at ${line_${other}})
        endif()
        _mlfs_shown("${f}" shown)
        _mlfs_profile_fail("${file}" ${at} "${key} '${shown}' is also the file of ${other}")
      endif()
    endforeach()
    list(FIND fixed_names "${f}" clash)
    if(NOT clash EQUAL -1)
      list(GET fixed_roles ${clash} role)
      _mlfs_shown("${f}" shown)
      _mlfs_profile_fail("${file}" ${line_${key}} "${key} '${shown}' is also the name of ${role}")
    endif()
    list(APPEND earlier ${key})
    set(value_${key} "${f}")
  endforeach()

  foreach(key IN LISTS MLFS_PROFILE_KEYS)
    set(${prefix}_${key} "${value_${key}}" PARENT_SCOPE)
    set(${prefix}_${key}_line ${line_${key}} PARENT_SCOPE)
  endforeach()
  set(${prefix}_file_L1C "${roles_file_L1C}" PARENT_SCOPE)
  set(${prefix}_general ${general} PARENT_SCOPE)
  foreach(block R C Y)
    _mlfs_design_initializer("${design_${block}}" text)
    set(${prefix}_design_${block} "${text}" PARENT_SCOPE)
  endforeach()
endfunction()

# mlfs_profile_header(TAG <tag> STRUCT <struct> FILE <description> OUT <dir> [TEST_ONLY])
# reads the description and writes
#   <dir>/include/profile/profile_<tag>.h   the struct <struct> of the profile
#   <dir>/<tag>/profile/selected_profile.h  ModelProfile = <struct>
# The core of the profile is compiled with <dir>/include and <dir>/<tag> on
# its include path. Names and tags must differ from those of every profile
# read before; <tag> is also the suffix of the program and of its tests.
# Only the test profiles (TEST_ONLY) may have names beginning with test_.
function(mlfs_profile_header)
  cmake_parse_arguments(PARSE_ARGV 0 arg "TEST_ONLY" "TAG;STRUCT;FILE;OUT" "")
  set(file "${arg_FILE}")
  mlfs_read_profile("${file}" P)
  get_property(taken GLOBAL PROPERTY MLFS_PROFILE_TAKEN_NAMES)
  get_property(taken_files GLOBAL PROPERTY MLFS_PROFILE_TAKEN_FILES)
  foreach(word "${P_name}" "${arg_TAG}")
    list(FIND taken "${word}" at)
    if(NOT at EQUAL -1)
      list(GET taken_files ${at} other)
      _mlfs_profile_fail("${file}" ${P_name_line}
        "name '${P_name}' clashes with the profile described in ${other}")
    endif()
  endforeach()
  set(reserved "summary|matrix|core_.*|simulate_.*|summary_.*|test_.*|bench_.*")
  if(P_name MATCHES "^(${reserved})$" AND NOT (arg_TEST_ONLY AND P_name MATCHES "^test_"))
    _mlfs_profile_fail("${file}" ${P_name_line}
      "name '${P_name}' is taken by this project's own programs and libraries (summary, matrix and the names beginning with core_, simulate_, summary_, test_ or bench_)")
  endif()
  set_property(GLOBAL APPEND PROPERTY MLFS_PROFILE_TAKEN_NAMES "${P_name}" "${arg_TAG}")
  set_property(GLOBAL APPEND PROPERTY MLFS_PROFILE_TAKEN_FILES "${file}" "${file}")
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  endif()

  set(PROFILE_TAG "${arg_TAG}")
  set(PROFILE_STRUCT "${arg_STRUCT}")
  set(PROFILE_FILE "${file}")
  configure_file(${MLFS_PROFILE_CMAKE_DIR}/profile.h.in
    "${arg_OUT}/include/profile/profile_${arg_TAG}.h" @ONLY)
  configure_file(${MLFS_PROFILE_CMAKE_DIR}/selected_profile.h.in
    "${arg_OUT}/${arg_TAG}/profile/selected_profile.h" @ONLY)
endfunction()

# mlfs_add_profile(TAG <tag> STRUCT <struct> FILE <description> [TEST_ONLY])
# makes, from the description, the core library mlfs_core_<tag> (from
# MLFS_CORE_SOURCES and the programs' stages, MLFS_PROGRAM_SOURCES) and the
# program mlfs_<tag>; tools/ adds the simulator
# mlfs_simulate_<tag>. The tag is appended to the global MLFS_PROFILE_TAGS
# and, with the shipped and test profiles, to MLFS_TEST_PROFILE_TAGS; the
# programs of TEST_ONLY profiles go to tests/profiles in the build folder.
function(mlfs_add_profile)
  cmake_parse_arguments(PARSE_ARGV 0 arg "TEST_ONLY;SHIPPED" "TAG;STRUCT;FILE" "")
  set(tag ${arg_TAG})
  set(out ${PROJECT_BINARY_DIR}/profiles)
  set(test_only "")
  if(arg_TEST_ONLY)
    set(test_only TEST_ONLY)
  endif()
  mlfs_profile_header(TAG ${tag} STRUCT ${arg_STRUCT} FILE "${arg_FILE}" OUT ${out} ${test_only})
  mlfs_read_profile("${arg_FILE}" G)
  if(G_general)
    # A shape of the general model: the program is the core for shapes read
    # at run time with the description compiled in (no simulator).
    file(READ "${arg_FILE}" PROFILE_TEXT)
    set(PROFILE_NAME "${G_name}")
    set(PROFILE_FILE "${arg_FILE}")
    configure_file(${MLFS_PROFILE_CMAKE_DIR}/general_main.cpp.in ${out}/${tag}/general_main.cpp @ONLY)
    add_executable(mlfs_${tag} ${out}/${tag}/general_main.cpp)
    target_link_libraries(mlfs_${tag} PRIVATE mlfs_core_runtime)
    return()
  endif()

  add_library(mlfs_core_${tag} STATIC ${MLFS_CORE_PROFILED_SOURCES}
    ${MLFS_PROGRAM_PROFILED_SOURCES} $<TARGET_OBJECTS:mlfs_core_free>
    $<TARGET_OBJECTS:mlfs_program_free>)
  target_include_directories(mlfs_core_${tag} PUBLIC ${out}/include ${out}/${tag})
  target_link_libraries(mlfs_core_${tag} PUBLIC mlfs_matrix mlfs_profile Threads::Threads)
  add_executable(mlfs_${tag} ${PROJECT_SOURCE_DIR}/src/program/main.cpp)
  target_link_libraries(mlfs_${tag} PRIVATE mlfs_core_${tag})
  if(arg_TEST_ONLY)
    set_target_properties(mlfs_${tag} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests/profiles)
  endif()
  # Link-time optimisation for the programs that users run; the test
  # profiles' programs, which only the suite runs, are linked without it, at
  # a third of the cost (it changes no result).
  if(MLFS_LTO AND NOT arg_TEST_ONLY)
    target_compile_options(mlfs_core_${tag} PRIVATE -flto=auto -ffat-lto-objects)
    target_compile_options(mlfs_${tag} PRIVATE -flto=auto)
    target_link_options(mlfs_${tag} PRIVATE -flto=auto)
  endif()
  set_property(GLOBAL APPEND PROPERTY MLFS_PROFILE_TAGS ${tag})
  set_property(GLOBAL PROPERTY MLFS_PROFILE_FILE_${tag} "${arg_FILE}")
  if(arg_TEST_ONLY OR arg_SHIPPED)
    set_property(GLOBAL APPEND PROPERTY MLFS_TEST_PROFILE_TAGS ${tag})
  endif()
endfunction()

# The profiles of -DMLFS_PROFILES="a.profile;b.profile": a relative path is
# taken from the folder cmake was started in, and the list is stored with
# absolute paths so that a later re-run finds the same files.
function(mlfs_add_user_profiles)
  set(absolute "")
  foreach(file IN LISTS MLFS_PROFILES)
    if("${file}" STREQUAL "")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${file}")
      if(DEFINED ENV{PWD})
        set(file "$ENV{PWD}/${file}")
      else()
        set(file "${CMAKE_SOURCE_DIR}/${file}")
      endif()
    endif()
    cmake_path(NORMAL_PATH file)
    list(APPEND absolute "${file}")
  endforeach()
  set(MLFS_PROFILES "${absolute}" CACHE STRING
    "Profile descriptions to build programs for, separated by ';'" FORCE)
  foreach(file IN LISTS absolute)
    mlfs_read_profile("${file}" U)
    mlfs_add_profile(TAG ${U_name} STRUCT Profile_${U_name} FILE "${file}")
  endforeach()
endfunction()

# The profiles that only the test suite builds (tests/profiles; the prefix
# test_ is kept for them, so that no profile of a user clashes): one that
# differs from both shipped profiles in every dimension and names its own data
# files, one without level-2 covariates, one with random intercepts only and
# one with level-2 designs of its own (the keys xbetaR, xbetaC, xbetaY).
function(mlfs_add_test_profiles)
  foreach(name IN LISTS MLFS_TEST_PROFILE_NAMES)
    mlfs_add_profile(TAG ${name} STRUCT Profile_${name}
      FILE ${PROJECT_SOURCE_DIR}/tests/profiles/${name}.profile TEST_ONLY)
  endforeach()
endfunction()

# mlfs_add_profile_free_objects() compiles, once, the sources that every
# profile's core shares (MLFS_CORE_FREE_SOURCES, MLFS_PROGRAM_FREE_SOURCES:
# cmake/profile_free.cmake): mlfs_core_free and mlfs_program_free, the
# programs' stages, as the profiles' cores compile the rest. (The library
# for shapes read at run time compiles them again, as position-independent
# code for libmlfs.so; in a program, that code would reach its thread-local
# variables through the dynamic loader.) Neither has a profile on its
# include path, so a source that came to depend on one would fail to
# compile here, not be shared.
function(mlfs_add_profile_free_objects)
  add_library(mlfs_core_free OBJECT ${MLFS_CORE_FREE_SOURCES})
  target_include_directories(mlfs_core_free PRIVATE ${PROJECT_SOURCE_DIR}/src
    ${PROJECT_SOURCE_DIR}/include)
  add_library(mlfs_program_free OBJECT ${MLFS_PROGRAM_FREE_SOURCES})
  target_include_directories(mlfs_program_free PRIVATE ${PROJECT_SOURCE_DIR}/src)
  if(MLFS_LTO)
    target_compile_options(mlfs_core_free PRIVATE -flto=auto -ffat-lto-objects)
    target_compile_options(mlfs_program_free PRIVATE -flto=auto -ffat-lto-objects)
  endif()
endfunction()

# mlfs_add_runtime_core() makes the core for shapes read at run time (the
# same MLFS_CORE_SOURCES, with RuntimeDims) and what is made of it: the
# library for programs and front ends, libmlfs.a and libmlfs.so (targets
# mlfs_static and mlfs_shared), of the library's sources alone
# (MLFS_LIBRARY_SOURCES), with the C interface of include/mlfs/mlfs.h,
# whose shared form exports only the mlfs_* functions; the programs' stages
# for shapes read at run time (mlfs_program_runtime, MLFS_PROGRAM_SOURCES
# and the matrix printer);
# the program mlfs that runs any profile from its description; and
# mlfs_core_runtime, both static libraries with the core's own headers, for
# the program, the tests and the benchmarks. The library's sources are
# compiled once, as position-independent code.
function(mlfs_add_runtime_core)
  add_library(mlfs_objects OBJECT ${MLFS_LIBRARY_SOURCES})
  set_target_properties(mlfs_objects PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(mlfs_objects PRIVATE -fno-semantic-interposition)
  target_compile_definitions(mlfs_objects PRIVATE MLFS_BUILDING_LIBRARY)
  target_include_directories(mlfs_objects PRIVATE ${PROJECT_SOURCE_DIR}/src
    ${MLFS_PROFILE_CMAKE_DIR}/runtime ${PROJECT_SOURCE_DIR}/include)
  foreach(kind static shared)
    string(TOUPPER ${kind} KIND)
    add_library(mlfs_${kind} ${KIND} $<TARGET_OBJECTS:mlfs_objects>)
    set_target_properties(mlfs_${kind} PROPERTIES OUTPUT_NAME mlfs)
    target_include_directories(mlfs_${kind} PUBLIC
      $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:include>)
    target_link_libraries(mlfs_${kind} PUBLIC Threads::Threads)
  endforeach()
  set_target_properties(mlfs_shared PROPERTIES VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
  add_library(mlfs_program_runtime STATIC ${MLFS_PROGRAM_PROFILED_SOURCES}
    $<TARGET_OBJECTS:mlfs_program_free> ${MLFS_MATRIX_PRINT_SOURCE})
  target_include_directories(mlfs_program_runtime PUBLIC ${PROJECT_SOURCE_DIR}/src
    ${MLFS_PROFILE_CMAKE_DIR}/runtime)
  target_link_libraries(mlfs_program_runtime PUBLIC mlfs_static)
  add_library(mlfs_core_runtime INTERFACE)
  target_link_libraries(mlfs_core_runtime INTERFACE mlfs_program_runtime)
  add_executable(mlfs ${PROJECT_SOURCE_DIR}/src/program/mlfs_main.cpp)
  target_link_libraries(mlfs PRIVATE mlfs_core_runtime)
  if(MLFS_LTO)
    target_compile_options(mlfs_objects PRIVATE -flto=auto -ffat-lto-objects)
    target_compile_options(mlfs_program_runtime PRIVATE -flto=auto -ffat-lto-objects)
    target_link_options(mlfs_shared PRIVATE -flto=auto)
    target_compile_options(mlfs PRIVATE -flto=auto)
    target_link_options(mlfs PRIVATE -flto=auto)
  endif()
endfunction()
