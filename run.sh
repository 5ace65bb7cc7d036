#!/usr/bin/env bash
# Sets up the machine, builds the program and runs it with the given options.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh >&2
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" >&2
if [ ! -x build/korvo ]; then
  echo "korvo: no game image is built yet: the host application does not exist in this tree." >&2
  echo "usage: ./run.sh --config games/skimrace/skimrace.toml [options]" >&2
  exit 2
fi
exec build/korvo "$@"
