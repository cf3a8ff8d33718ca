# cmake -DBUILD=<build folder> -DSOURCE=<source folder> -DPYTHON=<python>
#       -DPY_VER=<major.minor> -DVERSION=<project version> -DWORK=<scratch folder>
#       [-DSITE_DIR=<folder under every prefix>] -P check_python_install.cmake
# Installs the build with `cmake --install` under three prefixes and, for
# each, checks that the Python package mlfs lands in the folder that Python
# reads under that prefix, that it holds every module of python/mlfs and the
# extension, and that PYTHON, with PYTHONPATH at that folder only (a prefix
# in a scratch folder is on no Python's path), imports it from there and fits
# the installed copy of examples/sim.
#   prefix WORK/prefix                 lib/python<V>/site-packages
#   DESTDIR WORK/usr,   prefix /usr    usr/lib/python3/dist-packages
#                                      (where the Debian package puts it)
#   DESTDIR WORK/local, prefix /usr/local  usr/local/lib/python<V>/dist-packages
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(GLOB modules RELATIVE "${SOURCE}/python/mlfs" "${SOURCE}/python/mlfs/*.py")
execute_process(COMMAND "${PYTHON}" -c
    "import sysconfig; print(sysconfig.get_config_var('EXT_SUFFIX'))"
  OUTPUT_VARIABLE suffix OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT suffix)
  message(FATAL_ERROR "${PYTHON} gives no suffix of extension modules")
endif()
list(APPEND modules "_core${suffix}")
list(SORT modules)

# Run by PYTHON with the argv: the folder the package should be imported
# from, the project's version, the installed examples/sim.
set(session [=[
import os, sys
site, version, sim = sys.argv[1:4]
import pandas as pd
import mlfs, mlfs._core
for m in (mlfs, mlfs._core):
    if os.path.dirname(m.__file__) != os.path.join(site, "mlfs"):
        sys.exit(f"{m.__name__} was imported from {m.__file__}, not from {site}/mlfs")
if mlfs.__version__ != version:
    sys.exit(f"mlfs.__version__ is {mlfs.__version__}, expected {version}")
def read(name, columns):
    t = pd.read_csv(os.path.join(sim, name), sep=r"\s+", header=None, names=["id", "y"] + columns)
    t["y"] = pd.to_numeric(t["y"], errors="coerce")
    return t
res = mlfs.fit(read("simL2.dat", ["w1"]), read("simL1R.dat", ["z1", "d1"]),
               read("simL1C.dat", ["z1", "d1"]), z_r=["z1"], z_c=["z1"], progress=False)
if not res.converged:
    sys.exit(f"the fit of {sim} did not converge")
]=])

function(check_install label destdir prefix site)
  if(destdir)
    set(env DESTDIR=${destdir})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${CMAKE_COMMAND}
      --install "${BUILD}" --prefix "${prefix}"
    OUTPUT_QUIET RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${label}: cmake --install failed:\n${err}")
  endif()
  set(root "${destdir}${prefix}")
  file(GLOB found RELATIVE "${root}/${site}/mlfs" "${root}/${site}/mlfs/*")
  list(SORT found)
  if(NOT found STREQUAL modules)
    message(FATAL_ERROR "${label}: ${root}/${site}/mlfs holds '${found}', expected '${modules}'")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${root}/${site}
      PYTHONDONTWRITEBYTECODE=1 "${PYTHON}" -s -c "${session}" "${root}/${site}" "${VERSION}"
      "${root}/share/doc/mlfs/examples/sim"
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${label}: ${PYTHON} did not import and fit with the installed package:\n${err}")
  endif()
  message(STATUS "${label}: mlfs in ${site}, imported and fitted examples/sim")
endfunction()

# MLFS_PYTHON_SITE_DIR of the build (SITE_DIR) fixes the folder for every prefix.
function(site_or default out)
  if(SITE_DIR)
    set(${out} "${SITE_DIR}" PARENT_SCOPE)
  else()
    set(${out} "${default}" PARENT_SCOPE)
  endif()
endfunction()
site_or("lib/python${PY_VER}/site-packages" any)
site_or(lib/python3/dist-packages usr)
site_or("lib/python${PY_VER}/dist-packages" usr_local)
check_install("prefix ${WORK}/prefix" "" "${WORK}/prefix" "${any}")
check_install("DESTDIR, prefix /usr" "${WORK}/usr" /usr "${usr}")
check_install("DESTDIR, prefix /usr/local" "${WORK}/local" /usr/local "${usr_local}")
file(REMOVE_RECURSE "${WORK}")
