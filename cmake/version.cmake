# The one version number of the project is project()'s VERSION. Programs that
# print it include the generated header mlfs_version.h (MLFS_VERSION).
configure_file(${CMAKE_CURRENT_LIST_DIR}/mlfs_version.h.in
  ${PROJECT_BINARY_DIR}/generated/mlfs_version.h @ONLY)
include_directories(${PROJECT_BINARY_DIR}/generated)
