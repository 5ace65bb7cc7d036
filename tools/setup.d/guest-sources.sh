#!/usr/bin/env bash
# Sources of third-party C libraries that the real-code tests build for the
# SH-4 (freestanding) and for the host: Debian's source packages, unpacked
# into .deps/src. Nothing of them is committed; the tests skip when absent.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
dest="$root/.deps/src"
packages=(lz4 xxhash zlib libzstd bzip2)

have() {
  compgen -G "$dest/$1-[0-9]*" >/dev/null
}

missing=()
for p in "${packages[@]}"; do
  have "$p" || missing+=("$p")
done
((${#missing[@]})) || exit 0

. "$here/lib/private-apt.sh"
for p in "${missing[@]}"; do
  private_apt_source bookworm "$p" "$dest" >/dev/null
done
echo "setup: guest library sources in $dest"
