#!/usr/bin/env bash
# Starts or stops the X server the window tests draw on.
#   xvfb.sh start STATE_DIR   picks a free display; writes display and pid
#   xvfb.sh stop STATE_DIR    stops the server started by "start"
set -euo pipefail
state=$2
case "$1" in
  start)
    mkdir -p "$state"
    rm -f "$state/display" "$state/pid"
    exec 3> "$state/display.fd"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset >"$state/xvfb.log" 2>&1 &
    echo $! > "$state/pid"
    for _ in $(seq 1 100); do
      if [ -s "$state/display.fd" ]; then
        echo ":$(head -n1 "$state/display.fd")" > "$state/display"
        exit 0
      fi
      sleep 0.1
    done
    echo "Xvfb did not start:" >&2
    cat "$state/xvfb.log" >&2
    exit 1
    ;;
  stop)
    if [ -f "$state/pid" ]; then
      kill "$(cat "$state/pid")" 2>/dev/null || true
      rm -f "$state/pid" "$state/display"
    fi
    ;;
esac
