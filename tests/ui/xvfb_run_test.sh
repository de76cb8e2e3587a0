#!/usr/bin/env bash
# A real-window run: starts tessaly-gui under Xvfb with a database argument,
# takes screenshots of the screen, and checks that the splash and then the
# main window appear (and the splash is gone by then).
#   xvfb_run_test.sh TESSALY_GUI MAKE_SAMPLE_DB OUTPUT_FOLDER
# Exits 77 (skipped) when xvfb-run, xwininfo or import is missing.
set -euo pipefail
gui=$1 make_db=$2 out=$3
for tool in xvfb-run xwininfo import convert; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
"$make_db" "$work/Sample Shop.mdb"

export HOME="$work" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" \
  XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" GUI="$gui" OUT="$out" WORK="$work"
unset QT_QPA_PLATFORM QT_FONT_DPI
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  set -euo pipefail
  "$GUI" "$WORK/Sample Shop.mdb" & pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  # Waits up to 30 s for a line of the window tree matching $1.
  wait_for() {
    for _ in $(seq 300); do
      xwininfo -root -tree | grep -q -- "$1" && return 0
      kill -0 $pid 2>/dev/null || { echo "tessaly-gui ended early"; return 1; }
      sleep 0.1
    done
    echo "no window matching $1"; return 1
  }
  # The splash: an untitled 520x330 window, centred, showing its picture.
  wait_for " 520x330+380+347 "
  sleep 0.3
  import -window root "$OUT/xvfb-splash.png"
  centre=$(convert "$OUT/xvfb-splash.png" -format "%[pixel:p{640,512}]" info:)
  corner=$(convert "$OUT/xvfb-splash.png" -format "%[pixel:p{381,348}]" info:)
  echo "splash centre $centre, outside its outline $corner"
  [ "$centre" != "srgb(0,0,0)" ] && [ "$centre" != "black" ]
  [ "$corner" = "srgb(0,0,0)" ] || [ "$corner" = "black" ]
  # Then the main window, titled " Tessaly for Access", and no splash.
  wait_for "\" Tessaly for Access\""
  sleep 0.5
  import -window root "$OUT/xvfb-main.png"
  if xwininfo -root -tree | grep -q " 520x330+380+347 "; then
    echo "the splash is still up"; exit 1
  fi
  banner=$(convert "$OUT/xvfb-main.png" -format "%[pixel:p{640,300}]" info:)
  echo "main window shown; a pixel of it: $banner"
  [ "$banner" != "srgb(0,0,0)" ] && [ "$banner" != "black" ]
'
echo "screenshots: $out/xvfb-splash.png $out/xvfb-main.png"
