#!/bin/sh
# Builds the programs in build-package (as the README's install commands do),
# installs them into a temporary prefix and checks the install:
#   - every mlfs_* program of the build, the profile description files, the
#     examples and the documents are there, and the programs need no library
#     beyond the C and C++ run-time libraries;
#   - the installed mlfs_sim and mlfs_w, run from PATH with mlfs_summary in a
#     folder outside the source tree on a copy of the installed example, write
#     the same files, byte for byte, as the build-folder programs on a copy of
#     the example in the source tree; the installed tools' --version prints
#     the project's version.
# Then it makes the Debian package (cpack -G DEB), checks that it holds
# exactly the files that cmake --install puts under the prefix /usr (into a
# DESTDIR) and declares its dependencies, and, only as root with CI=true,
# installs it with dpkg -i, runs mlfs_sim from PATH on the installed example,
# compares its files with the build-folder run, imports the Python package
# with the system's python3 and no PYTHONPATH, and removes the package with
# dpkg -P (purged, so that a later run finds no trace of it).
# The build carries the Python package mlfs when pybind11 and the Python
# headers are found (MLFS_PYTHON=AUTO); the package then holds it in
# /usr/lib/python3/dist-packages and depends on python3, python3-numpy and
# python3-pandas. Without them the package has no Python files, and the
# test says that it skipped their checks.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(./scripts/jobs.sh)
[ "$jobs" -gt 6 ] && jobs=6
build="$root/build-package"

fail() {
  echo "package-test: $*" >&2
  exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/mlfs-package-XXXXXX")
case "$work" in
  "$root"/*) fail "the scratch folder $work lies inside the source tree; set TMPDIR elsewhere" ;;
esac
installed_deb=""
cleanup() {
  if [ -n "$installed_deb" ]; then
    echo "package-test: removing the package mlfs after a failure" >&2
    dpkg -P mlfs >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMLFS_BUILD_TESTS=OFF \
  -DMLFS_WERROR="${MLFS_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"

# --- cmake --install into a temporary prefix
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
echo "== installed into $prefix (version $version)"

programs=$(find "$build" -path "$build/bench" -prune -o -path '*/CMakeFiles' -prune -o \
  -type f -name 'mlfs_*' -perm -u+x -print | sed 's|.*/||' | sort)
for p in mlfs_sim mlfs_w mlfs_summary mlfs_simulate_sim mlfs_simulate_w; do
  echo "$programs" | grep -qx "$p" || fail "the build made no program $p"
done
for p in $programs; do
  [ -x "$prefix/bin/$p" ] || fail "$p of the build is not installed in $prefix/bin"
done
for f in "$root"/profiles/*.profile; do
  [ -e "$f" ] || continue
  cmp -s "$f" "$prefix/share/mlfs/profiles/${f##*/}" ||
    fail "profile ${f##*/} is not installed in $prefix/share/mlfs/profiles"
done
doc="$prefix/share/doc/mlfs"
diff -r "$root/examples" "$doc/examples" >/dev/null || fail "the installed examples differ from examples/"
for f in README.md CHANGELOG.md LICENSE; do
  cmp -s "$root/$f" "$doc/$f" || fail "$f is not installed in $doc"
done
needed=$(for p in $programs; do readelf -d "$prefix/bin/$p"; done |
  sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u)
for lib in $needed; do
  case "$lib" in
    libc.so.*|libm.so.*|libstdc++.so.*|libgcc_s.so.*) ;;
    *) fail "an installed program needs $lib, beyond the C and C++ run-time libraries" ;;
  esac
done
echo "programs: $(echo $programs); libraries needed: $(echo $needed)"

for p in $programs; do
  case "$p" in mlfs_summary|mlfs_simulate_*) ;; *) continue ;; esac
  got=$(env -i PATH="$prefix/bin:/usr/bin:/bin" "$p" --version)
  [ "$got" = "$p $version" ] || fail "installed $p --version printed '$got', expected '$p $version'"
done

# Runs estimator $1 and mlfs_summary in folder $2 with PATH=$3 only.
run_in() {
  (cd "$2" && env -i PATH="$3" "$1" >console.txt && env -i PATH="$3" mlfs_summary \
    --csv estimates.csv >summary.txt) || fail "$1 or mlfs_summary failed in $2"
}
for profile in sim w; do
  mkdir "$work/installed-$profile" "$work/build-$profile"
  cp "$doc/examples/$profile"/* "$work/installed-$profile"/
  cp "$root/examples/$profile"/* "$work/build-$profile"/
  run_in "mlfs_$profile" "$work/installed-$profile" "$prefix/bin:/usr/bin:/bin"
  run_in "mlfs_$profile" "$work/build-$profile" "$build:/usr/bin:/bin"
  diff -r "$work/installed-$profile" "$work/build-$profile" >/dev/null ||
    fail "installed mlfs_$profile and the build's differ on examples/$profile (see $work)"
  # The installed mlfs, given the installed description, writes the same files.
  mkdir "$work/profile-$profile"
  cp "$doc/examples/$profile"/* "$work/profile-$profile"/
  description=$(ls "$prefix/share/mlfs/profiles/" | grep -v '^sim.profile$' | head -n 1)
  [ "$profile" = sim ] && description=sim.profile
  (cd "$work/profile-$profile" && env -i PATH="$prefix/bin:/usr/bin:/bin" mlfs \
    --profile "$prefix/share/mlfs/profiles/$description" >console.txt &&
    env -i PATH="$prefix/bin:/usr/bin:/bin" mlfs_summary --csv estimates.csv >summary.txt) ||
    fail "installed mlfs --profile failed on examples/$profile"
  diff -r "$work/profile-$profile" "$work/installed-$profile" >/dev/null ||
    fail "installed mlfs --profile and mlfs_$profile differ on examples/$profile (see $work)"
  echo "mlfs_$profile, mlfs_summary: installed and build-folder runs give the same" \
    "$(ls "$work/installed-$profile" | wc -l) files, byte for byte"
done

# --- the Debian package
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack -G DEB failed"; }
deb="$build/mlfs_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "cpack made no $deb"
echo "== $deb"
dpkg-deb -I "$deb"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | sort >"$work/deb-files"
DESTDIR="$work/destdir" cmake --install "$build" --prefix /usr >/dev/null
(cd "$work/destdir/usr" && find . ! -type d | sed 's|^\./||' | sort) >"$work/installed-files"
diff "$work/installed-files" "$work/deb-files" ||
  fail "the package's files (right) differ from those of cmake --install --prefix /usr (left)"
for f in bin/mlfs bin/mlfs_sim bin/mlfs_w bin/mlfs_summary include/mlfs/mlfs.h \
    lib/libmlfs.so lib/libmlfs.a lib/pkgconfig/mlfs.pc lib/cmake/mlfs/mlfsConfig.cmake \
    share/doc/mlfs/examples/sim/simL2.dat share/doc/mlfs/examples/w/L2wA.dat; do
  grep -qx "$f" "$work/deb-files" || fail "the package holds no /usr/$f"
done
for f in "$root"/profiles/*.profile; do
  [ -e "$f" ] || continue
  grep -qx "share/mlfs/profiles/${f##*/}" "$work/deb-files" || fail "the package holds no profile ${f##*/}"
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6; do
  case ", $depends" in
    *", $lib (>= "*) ;;
    *) fail "Depends ($depends) names no minimum version of $lib" ;;
  esac
done
# The Python package: its modules and extension, the Python they need, and
# the prerm script that removes their byte code.
pydir=lib/python3/dist-packages/mlfs
if cmake --build "$build" --target help | grep -qw mlfs_python; then
  python_package=yes
  for f in "$root"/python/mlfs/*.py; do
    grep -qx "$pydir/${f##*/}" "$work/deb-files" || fail "the package holds no /usr/$pydir/${f##*/}"
  done
  grep -qx "$pydir/_core\..*\.so" "$work/deb-files" || fail "the package holds no extension in /usr/$pydir"
  case ", $depends," in
    *", python3 (>= "*", python3 (<< "*) ;;
    *) fail "Depends ($depends) names no range of versions of python3" ;;
  esac
  for dep in python3-numpy python3-pandas; do
    case ", $depends," in
      *", $dep,"*) ;;
      *) fail "Depends ($depends) names no $dep" ;;
    esac
  done
  dpkg-deb -e "$deb" "$work/control"
  [ -x "$work/control/prerm" ] || fail "the package has no prerm script"
  echo "Python: the package holds mlfs in /usr/$pydir"
else
  python_package=no
  ! grep -q '^lib/python' "$work/deb-files" || fail "the package holds Python files, the build none"
  case "$depends" in
    *python3*) fail "Depends ($depends) names python3, but the package has no Python package" ;;
  esac
  echo "Python: checks of the package's Python package skipped: the build has none" \
    "(it needs pybind11-dev and python3-dev)"
fi
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "the package has no Maintainer"
echo "package: $(wc -l <"$work/deb-files") files, the same as cmake --install"

# --- dpkg -i, a run from PATH, dpkg -P: root in CI only
if [ "$(id -u)" != 0 ] || [ "${CI:-}" != true ]; then
  echo "dpkg -i / dpkg -P of the package not run: it changes /usr, so it runs only as root" \
    "with CI=true (here uid $(id -u), CI=${CI:-unset})"
  exit 0
fi
# Installed, not only remembered with its configuration (state "rc").
if [ "$(dpkg-query -W -f='${db:Status-Abbrev}' mlfs 2>/dev/null | cut -c1-2)" = "ii" ]; then
  fail "a package mlfs is already installed here; not replacing or removing it"
fi
installed_deb="$deb"
dpkg -i "$deb" >/dev/null || fail "dpkg -i $deb failed"
[ "$(command -v mlfs_sim)" = /usr/bin/mlfs_sim ] || fail "mlfs_sim on PATH is '$(command -v mlfs_sim)'"
mkdir "$work/dpkg-sim"
cp /usr/share/doc/mlfs/examples/sim/* "$work/dpkg-sim"/
run_in mlfs_sim "$work/dpkg-sim" /usr/bin:/bin
diff -r "$work/dpkg-sim" "$work/build-sim" >/dev/null ||
  fail "mlfs_sim of the installed package and the build's differ on examples/sim"
echo "dpkg -i: mlfs_sim and mlfs_summary from PATH (/usr/bin) give the build's files, byte for byte"
if [ "$python_package" = yes ]; then
  # The system's python3 as anyone runs it: no PYTHONPATH, from a folder
  # outside the source tree; its byte code goes into the package's folder.
  (cd "$work" && env -i PATH=/usr/bin:/bin python3 -s -c '
import sys
import pandas as pd
import mlfs
if mlfs.__file__ != "/usr/lib/python3/dist-packages/mlfs/__init__.py":
    sys.exit("mlfs was imported from " + mlfs.__file__)
if mlfs.__version__ != sys.argv[1]:
    sys.exit("mlfs.__version__ is " + mlfs.__version__)
def read(name, columns):
    t = pd.read_csv("/usr/share/doc/mlfs/examples/sim/" + name, sep=r"\s+", header=None,
                    names=["id", "y"] + columns)
    t["y"] = pd.to_numeric(t["y"], errors="coerce")
    return t
res = mlfs.fit(read("simL2.dat", ["w1"]), read("simL1R.dat", ["z1", "d1"]),
               read("simL1C.dat", ["z1", "d1"]), z_r=["z1"], z_c=["z1"], progress=False)
sys.exit(0 if res.converged else "the fit of examples/sim did not converge")
' "$version") || fail "python3 did not import mlfs from /usr/$pydir and fit examples/sim"
  echo "dpkg -i: python3 imports mlfs from /usr/$pydir and fits examples/sim"
fi
dpkg -P mlfs >/dev/null || fail "dpkg -P mlfs failed"
installed_deb=""
while read -r f; do
  [ ! -e "/usr/$f" ] || fail "/usr/$f is left after dpkg -P mlfs"
done <"$work/deb-files"
[ ! -e /usr/share/doc/mlfs ] || fail "/usr/share/doc/mlfs is left after dpkg -P mlfs"
[ ! -e "/usr/$pydir" ] || fail "/usr/$pydir is left after dpkg -P mlfs"
echo "dpkg -P: the package is removed, none of its files is left"
