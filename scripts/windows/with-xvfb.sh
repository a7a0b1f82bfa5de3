#!/usr/bin/env bash
# Runs a command with an Xvfb display of its own (DISPLAY set), for the Windows tests that need a
# desktop: Wine gives a keyboard, focus and hot keys only on an X display. Afterwards the build
# tree's wineserver is told to end, so no Wine process outlives the display.
#
# Usage: with-xvfb.sh <windows build folder> <command...>
set -euo pipefail
build=${1:?usage: with-xvfb.sh <windows build folder> <command...>}
shift

fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
display=""
read -r -t 60 display <"$fifo" || true
rm -f "$fifo"
if [[ -z "$display" ]]; then
  kill "$xvfb" 2>/dev/null || true
  echo "with-xvfb: Xvfb did not start" >&2
  exit 1
fi

finish() {
  WINEPREFIX="$build/wine-prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
}
trap finish EXIT

status=0
DISPLAY=":$display" "$@" || status=$?
exit $status
