#!/usr/bin/env bash
# Sets up the machine, builds the programs and runs one.
# Until the host application exists there is no game to run: the console then
# runs the demo guest program translated ahead of time (--interpret runs it in
# the interpreter instead) and prints what it computed and its guest cycles.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh >&2
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" >&2
if [ -x build/korvo ]; then
  exec build/korvo "$@"
fi
echo "korvo: the host application is not built yet, so no game runs; running the demo guest program." >&2
exec build/korvo_demo "$@"
