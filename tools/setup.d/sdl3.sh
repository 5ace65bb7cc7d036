#!/usr/bin/env bash
# SDL3 (window, input, audio) is not in bookworm: build it once from trixie's
# source package into .deps/prefix, where CMake finds it. Only what the
# program uses here is built: X11 with Vulkan surfaces, the joystick and
# gamepad code with virtual devices, and the dummy and disk audio drivers.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
prefix="$root/.deps/prefix"

if [ -f "$prefix/lib/cmake/SDL3/SDL3Config.cmake" ]; then
  exit 0
fi

. "$here/lib/private-apt.sh"
source_dir=$(private_apt_source trixie libsdl3 "$root/.deps/src")

build="$root/.deps/build/sdl3"
rm -rf "$build"
mkdir -p "$(dirname "$build")"
echo "setup: building SDL3 from $source_dir"
cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
  -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST_LIBRARY=OFF -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF \
  -DSDL_X11=ON -DSDL_WAYLAND=OFF -DSDL_KMSDRM=OFF -DSDL_VULKAN=ON \
  -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF \
  -DSDL_ALSA=OFF -DSDL_PULSEAUDIO=OFF -DSDL_PIPEWIRE=OFF -DSDL_JACK=OFF -DSDL_SNDIO=OFF \
  -DSDL_DISKAUDIO=ON -DSDL_DUMMYAUDIO=ON \
  -DSDL_DBUS=OFF -DSDL_IBUS=OFF -DSDL_FCITX=OFF -DSDL_LIBURING=OFF >"$build.log" 2>&1 ||
  { cat "$build.log" >&2; exit 1; }
cmake --build "$build" >>"$build.log" 2>&1 || { tail -n 40 "$build.log" >&2; exit 1; }
cmake --install "$build" >/dev/null
echo "setup: SDL3 installed in $prefix"
