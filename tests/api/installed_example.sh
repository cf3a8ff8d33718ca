#!/bin/sh
# Installs the build into a scratch prefix, compiles the example C program
# against the installed library with pkg-config (shared, then static), runs
# it on examples/sim and checks its alpha against mlfs --profile's sim.alp.
# usage: installed_example.sh BUILD_DIR SOURCE_DIR
set -eu
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/mlfs_installed_XXXXXX")
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
libdir=$(ls -d "$work"/prefix/lib*/pkgconfig | head -n 1)
export PKG_CONFIG_PATH="$libdir"
cc -std=c11 -Wall -Wextra -Werror "$source/examples/c/fit_from_memory.c" \
  $(pkg-config --cflags --libs mlfs) -Wl,-rpath,"$(pkg-config --variable=libdir mlfs)" \
  -o "$work/shared"
cc -std=c11 "$source/examples/c/fit_from_memory.c" $(pkg-config --cflags mlfs) \
  "$(pkg-config --variable=libdir mlfs)/libmlfs.a" $(pkg-config --libs-only-other --static mlfs) \
  -lstdc++ -lm -o "$work/static"
mkdir "$work/run"
cp "$source"/examples/sim/* "$work/run/"
(cd "$work/run" && "$work/prefix/bin/mlfs" --profile "$source/profiles/sim.profile" >/dev/null)
for program in shared static; do
  "$work/$program" "$source/examples/sim" > "$work/$program.txt"
  sed -n '/^alpha$/,/^v2$/p' "$work/$program.txt" | sed '1d;$d' > "$work/$program.alp"
  if ! cmp -s "$work/$program.alp" "$work/run/sim.alp"; then
    echo "the $program example's alpha differs from mlfs --profile's sim.alp:" >&2
    diff "$work/$program.alp" "$work/run/sim.alp" >&2 || true
    exit 1
  fi
done
echo "the installed library, its header and mlfs.pc build the example, which fits as mlfs does"
