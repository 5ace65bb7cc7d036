#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine.
# Idempotent: when every package is present it returns at once.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libtomlplusplus-dev zlib1g-dev libzstd-dev libfreetype-dev
  libvulkan-dev vulkan-tools glslc mesa-vulkan-drivers xvfb vulkan-validationlayers spirv-tools
  x11-apps xdotool g++-mingw-w64-x86-64
  binutils-sh4-linux-gnu gcc-sh4-linux-gnu gcc-12-plugin-dev-sh4-linux-gnu qemu-user
  binutils-arm-none-eabi gcc-arm-none-eabi
  genisoimage xorriso mame-tools
  python3-pil python3-numpy pngcheck xxhash libxxhash-dev
  libx11-dev libxext-dev libxcursor-dev libxi-dev libxfixes-dev libxrandr-dev libxss-dev
  python3 g++-mingw-w64-x86-64
  libxml2-utils
  fonts-inter python3-fonttools libharfbuzz-dev libharfbuzz-bin fontconfig
  chromium zenity
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo_cmd=()
  if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Libraries bookworm lacks are built from Debian's newer source packages.
here=$(cd "$(dirname "$0")" && pwd)
for extra in "$here"/setup.d/*.sh; do
  [ -e "$extra" ] || continue
  bash "$extra"
done
