#!/usr/bin/env bash
# libchdr (the CHD reader) is not in bookworm: build it once from trixie's
# source package into .deps/prefix, where CMake finds it.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
prefix="$root/.deps/prefix"

if [ -f "$prefix/lib/cmake/libchdr/libchdrConfig.cmake" ]; then
  exit 0
fi

. "$here/lib/private-apt.sh"
source_dir=$(private_apt_source trixie libchdr "$root/.deps/src")

build="$root/.deps/build/libchdr"
rm -rf "$build"
echo "setup: building libchdr from $source_dir"
cmake -S "$here/libchdr" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCHDR_SOURCE="$source_dir" -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$build" >/dev/null
cmake --install "$build" >/dev/null
echo "setup: libchdr installed in $prefix"
