# Read by cpack before it makes a package. Without dpkg-shlibdeps CPack would
# make a Debian package that declares no dependencies at all, so it stops.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(MLFS_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT MLFS_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "cpack -G DEB needs dpkg-shlibdeps to declare the package's "
      "dependencies; install the Debian package dpkg-dev (apt-get install dpkg-dev)")
  endif()
endif()
