#!/usr/bin/env bash
# Sets up the machine, builds the programs and runs one.
#   ./run.sh --config games/skimrace/skimrace.toml --disc GAME.gdi [options]
# runs the game from the user's disc. Without --config it runs the sample
# program of this tree from the disc image the build makes and prints its
# report (any other options are passed on, e.g. --interpret). When a display
# exists, both open a window.
#   ./run.sh --launcher [options]
# opens the launcher window first: the game's when its boot file is in
# games/skimrace/, else the sample's with the sample disc saved as its disc.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh >&2
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" >&2
window=()
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  window=(--window)
fi
for arg in "$@"; do
  if [ "$arg" = "--window" ]; then
    window=()
  fi
done
for arg in "$@"; do
  if [ "$arg" = "--config" ]; then
    exec build/korvo "${window[@]}" "$@"
  fi
done
launcher=0
for arg in "$@"; do
  if [ "$arg" = "--launcher" ]; then
    launcher=1
  fi
done
if [ $launcher -eq 1 ] && [ -f games/skimrace/1ST_READ.BIN ] && [ -x build/korvo ]; then
  exec build/korvo --config games/skimrace/skimrace.toml "$@"
fi
sample=build/korvo-sample
if [ $launcher -eq 1 ]; then
  sample=build/korvo-sample-vantrel
fi
if [ ! -x "$sample" ] || [ ! -f build/sample/sample.toml ]; then
  echo "korvo: the sample program was not built (it needs the SH-4 cross compiler and genisoimage or xorriso)" >&2
  exit 2
fi
# In a window, X held for ten seconds gives the sample's window phase.
press=a@2:100
if [ ${#window[@]} -ne 0 ] || [ $launcher -eq 1 ]; then
  press=a@2:100,x@1:600
fi
if [ $launcher -eq 1 ]; then
  # The launcher offers Start only for a saved disc it has checked; its
  # settings stay in the build, away from the player's own.
  settings=build/sample/launcher-settings.ini
  if [ ! -f "$settings" ]; then
    echo "disc = $PWD/build/sample/disc.gdi" > "$settings"
  fi
  exec "$sample" --config build/sample/sample.toml --settings "$settings" --press "$press" --vmu build/sample/card.vmu "$@"
fi
exec build/korvo-sample --config build/sample/sample.toml "${window[@]}" --press "$press" --vmu build/sample/card.vmu "$@"
