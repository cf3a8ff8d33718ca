#!/bin/sh
# Usage: scripts/generator.sh BUILD_DIR
# Prints the CMake generator option for a build folder: "-G Ninja" when
# ninja is installed and the folder is new or was configured by Ninja;
# nothing (CMake's default, make) otherwise, so that a folder that make has
# configured stays with make. Ninja builds all the targets of a run at
# once, on every core to the end; make takes them one after another, each
# one's last steps on one core.
set -eu
build=$1
if command -v ninja >/dev/null 2>&1 && { [ ! -f "$build/CMakeCache.txt" ] ||
    grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$build/CMakeCache.txt"; }; then
  echo "-G Ninja"
fi
