#!/usr/bin/env bash
# Sets up the machine, builds the programs and runs one.
#   ./run.sh --config games/skimrace/skimrace.toml --disc GAME.gdi [options]
# runs the game from the user's disc. Without --config it runs the sample
# program of this tree from the disc image the build makes, headless, and
# prints its report (any other options are passed on, e.g. --interpret).
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh >&2
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" >&2
for arg in "$@"; do
  if [ "$arg" = "--config" ]; then
    exec build/korvo "$@"
  fi
done
if [ ! -x build/korvo-sample ] || [ ! -f build/sample/sample.toml ]; then
  echo "korvo: the sample program was not built (it needs the SH-4 cross compiler and genisoimage or xorriso)" >&2
  exit 2
fi
exec build/korvo-sample --config build/sample/sample.toml --press a@2:100 --vmu build/sample/card.vmu "$@"
