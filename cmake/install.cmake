# What `cmake --install` puts under the prefix, and the Debian package that
# `cpack -G DEB` makes of the same files under /usr:
#   bin/                   every program of the build: mlfs, the estimators
#                          mlfs_<profile>, the simulators mlfs_simulate_<profile>,
#                          mlfs_summary
#   lib/                   libmlfs.so and libmlfs.a, pkgconfig/mlfs.pc and
#                          cmake/mlfs/ (find_package(mlfs))
#   include/mlfs/mlfs.h    the library's C interface
#   share/mlfs/profiles/   the profile description files of profiles/
#   share/doc/mlfs/        README.md, CHANGELOG.md, LICENSE and examples/
#   lib/python.../mlfs/    the Python package, when the build has it
#                          (python/CMakeLists.txt; in the Debian package
#                          lib/python3/dist-packages/mlfs)
# Included at the end of the top-level CMakeLists.txt, when every target exists.
include(GNUInstallDirs)

# The programs are the executables named mlfs_* anywhere in the build except
# tests/ and bench/ (whose benchmark programs are not for users).
function(mlfs_collect_programs dir out)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE" AND t MATCHES "^mlfs_")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${sub})
    if(NOT rel MATCHES "^(tests|bench)(/|$)")
      mlfs_collect_programs(${sub} more)
      list(APPEND found ${more})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

mlfs_collect_programs(${PROJECT_SOURCE_DIR} MLFS_PROGRAMS)
install(TARGETS mlfs ${MLFS_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The library, its header, and what pkg-config and find_package read.
set_target_properties(mlfs_shared PROPERTIES EXPORT_NAME mlfs)
install(TARGETS mlfs_shared mlfs_static EXPORT mlfsTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/mlfs/mlfs.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/mlfs)
# The prefix as seen from the pkg-config file, so that the installed tree
# (and the package under /usr) can be moved.
file(RELATIVE_PATH MLFS_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" MLFS_PC_TO_PREFIX "${MLFS_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/mlfs.pc.in ${PROJECT_BINARY_DIR}/mlfs.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/mlfs.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
include(CMakePackageConfigHelpers)
set(MLFS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/mlfs)
install(EXPORT mlfsTargets NAMESPACE mlfs:: DESTINATION ${MLFS_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/mlfsConfig.cmake.in
  ${PROJECT_BINARY_DIR}/mlfsConfig.cmake INSTALL_DESTINATION ${MLFS_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/mlfsConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/mlfsConfig.cmake ${PROJECT_BINARY_DIR}/mlfsConfigVersion.cmake
  DESTINATION ${MLFS_CMAKE_DIR})

file(GLOB MLFS_PROFILE_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/profiles/*.profile)
if(MLFS_PROFILE_FILES)
  install(FILES ${MLFS_PROFILE_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/mlfs/profiles)
endif()

install(FILES README.md CHANGELOG.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The Debian package. Its dependencies (the C and C++ run-time libraries at
# the versions these binaries need) are read off the built programs by
# dpkg-shlibdeps (Debian package dpkg-dev); cpack_checks.cmake stops cpack
# when that is missing.
set(MLFS_PACKAGE_MAINTAINER "mlfs maintainers <maintainers@users.noreply.c-seed-ed634212.example>"
  CACHE STRING "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mlfs)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${MLFS_PACKAGE_MAINTAINER})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "exact maximum-likelihood fits of a two-level normal model with missing outcomes")
set(CPACK_PACKAGE_DESCRIPTION
  "mlfs fits a two-level normal model by maximum likelihood, exactly and fast.
Its data are level-2 units (clusters), each with one outcome and a row of
covariates, and two kinds of level-1 records nested in them, each with an
outcome, covariates with coefficients that vary over the clusters and
covariates with fixed coefficients; any outcome may be missing. The
estimators (mlfs, which reads the model's shape from a profile description
when it runs, mlfs_sim, mlfs_w and the programs of further profiles) report
the fixed effects, the level-2 covariance, the level-1 variances and an
information-based covariance matrix of all estimates; libmlfs and its C
header mlfs/mlfs.h fit in the caller's process. mlfs_summary turns a
run's output into a labelled table with standard errors and a boundary
check; the mlfs_simulate_* programs draw data sets with known parameters.
Bundled examples are in /usr/share/doc/mlfs/examples.")
# With the Python package, the package needs the Python its extension was
# built for (an extension is tied to a minor version) and the modules it
# imports; dpkg-shlibdeps adds the C and C++ run-time libraries to these.
# Byte code that Python writes beside the modules belongs to no package; the
# prerm script removes it, so that the package's folder goes with it.
if(TARGET mlfs_python)
  string(REGEX MATCH "^[0-9]+" py_major ${MLFS_PYTHON_VERSION})
  string(REGEX MATCH "[0-9]+$" py_minor ${MLFS_PYTHON_VERSION})
  math(EXPR py_next "${py_minor} + 1")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3 (>= ${MLFS_PYTHON_VERSION}~), \
python3 (<< ${py_major}.${py_next}), python3-numpy, python3-pandas")
  string(APPEND CPACK_PACKAGE_DESCRIPTION "
The Python package mlfs (import mlfs) fits from pandas DataFrames in the
Python process.")
  set(MLFS_DEB_PYTHON_DIR ${CPACK_PACKAGING_INSTALL_PREFIX}/lib/python3/dist-packages)
  if(MLFS_PYTHON_SITE_DIR)
    set(MLFS_DEB_PYTHON_DIR ${CPACK_PACKAGING_INSTALL_PREFIX}/${MLFS_PYTHON_SITE_DIR})
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/deb_prerm.in ${PROJECT_BINARY_DIR}/deb/prerm @ONLY)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/deb/prerm)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MLFS_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_checks.cmake)
include(CPack)
