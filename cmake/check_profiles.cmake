# Checks profile descriptions as a configuration with -DMLFS_PROFILES would,
# without configuring a build: the shipped profiles first, then each file in
# turn; the first fault stops it with its message and a non-zero exit status.
# The generated headers go to OUT (default: a folder profiles-check here).
#
#   cmake -DMLFS_PROFILES="a.profile;b.profile" [-DOUT=folder] -P cmake/check_profiles.cmake
include(${CMAKE_CURRENT_LIST_DIR}/profiles.cmake)
if(NOT DEFINED OUT)
  set(OUT ${CMAKE_CURRENT_BINARY_DIR}/profiles-check)
endif()
set(root ${CMAKE_CURRENT_LIST_DIR}/..)
cmake_path(NORMAL_PATH root)
mlfs_profile_header(TAG sim STRUCT ProfileSim FILE ${root}profiles/sim.profile OUT ${OUT})
mlfs_profile_header(TAG w STRUCT ProfileW FILE ${root}profiles/L1Cw8Rw1R2A.profile OUT ${OUT})
foreach(file IN LISTS MLFS_PROFILES)
  mlfs_read_profile("${file}" U)
  mlfs_profile_header(TAG ${U_name} STRUCT Profile_${U_name} FILE "${file}" OUT ${OUT})
  message(STATUS "${file}: profile ${U_name}, program mlfs_${U_name}")
endforeach()
