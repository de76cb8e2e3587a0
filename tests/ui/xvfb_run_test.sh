#!/usr/bin/env bash
# A real-window run: starts tessaly-gui under Xvfb the way the desktop does,
# from its desktop entry's Exec line with a database argument, takes
# screenshots of the screen, and checks that the splash and then the main
# window appear (and the splash is gone by then). Then it saves the database
# as a person would, pressing the wizard's buttons (xdotool): Repair, Save
# Current Database, the folder typed into the folder chooser, OK in the
# completion window, which ends the program; the new database must pass our
# verifier and open in mdbtools.
#   xvfb_run_test.sh TESSALY_GUI MAKE_SAMPLE_DB JET_VERIFY DESKTOP_ENTRY OUTPUT_FOLDER
# Exits 77 (skipped) when xvfb-run, xwininfo, import or xdotool is missing.
set -euo pipefail
gui=$1 make_db=$2 verify=$3 entry=$4 out=$5
for tool in xvfb-run xwininfo import convert xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
"$make_db" "$work/Sample Shop.mdb"

mkdir "$work/out"
# The command line of the desktop entry: its Exec key, %F the database.
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ "${exec_line%% *}" = tessaly-gui ] || { echo "unexpected Exec line: $exec_line"; exit 1; }

export HOME="$work" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" \
  XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" OUT="$out" WORK="$work" \
  EXEC_LINE="$exec_line" PATH="$(dirname "$gui"):$PATH"
unset QT_QPA_PLATFORM QT_FONT_DPI
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  set -euo pipefail
  read -r -a words <<<"$EXEC_LINE"
  args=()
  for w in "${words[@]}"; do
    if [ "$w" = "%F" ]; then args+=("$WORK/Sample Shop.mdb"); else args+=("$w"); fi
  done
  "${args[@]}" & pid=$!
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

  # The wizard windows all carry the title " Tessaly for Access"; they are told
  # apart by their size. wizard_window MIN_WIDTH MAX_WIDTH waits up to 30 s for
  # the only visible one and sets X Y WIDTH HEIGHT.
  wizard_window() {
    for _ in $(seq 300); do
      ids=$(xdotool search --onlyvisible --name "^ Tessaly for Access\$" 2>/dev/null || true)
      if [ "$(wc -w <<<"$ids")" = 1 ]; then
        eval "$(xdotool getwindowgeometry --shell $ids)"
        [ "$WIDTH" -ge "$1" ] && [ "$WIDTH" -le "$2" ] && return 0
      fi
      kill -0 $pid 2>/dev/null || { echo "tessaly-gui ended early"; return 1; }
      sleep 0.1
    done
    echo "no single wizard window $1 to $2 pixels wide"; return 1
  }
  # The buttons sit in the bottom-right corner: Repair in the main window,
  # Save Current Database left of Save All in the preview (at 96 dpi).
  wizard_window 800 900
  main_id=$WINDOW
  xdotool mousemove $((X + WIDTH - 60)) $((Y + HEIGHT - 24)) click 1
  for _ in $(seq 300); do
    xdotool search --onlyvisible --name "^ Tessaly for Access\$" | grep -qx "$main_id" || break
    sleep 0.1
  done
  wizard_window 860 1000   # the preview, once its analysis has ended
  sleep 0.3
  import -window root "$OUT/xvfb-preview.png"
  xdotool mousemove $((X + WIDTH - 182)) $((Y + HEIGHT - 22)) click 1
  xdotool search --sync --onlyvisible --name "^Select the Destination Path\$" >/dev/null
  sleep 0.3
  xdotool type --delay 10 "$WORK/out"
  xdotool key Return
  wizard_window 150 500    # the completion window
  sleep 0.3
  import -window root "$OUT/xvfb-completion.png"
  xdotool key Return       # OK: the program ends
  for _ in $(seq 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  if kill -0 $pid 2>/dev/null; then echo "OK did not end the program"; exit 1; fi
  trap - EXIT
'
saved=("$work"/out/Repair_*/"Sample Shop.mdb")
[ -f "${saved[0]}" ] || { echo "no saved database under $work/out"; ls -R "$work/out"; exit 1; }
report=$("$verify" "${saved[0]}")
grep -q ": 0 errors, 0 warnings$" <<<"$report" || { echo "verifier findings: $report"; exit 1; }
if command -v mdb-tables >/dev/null; then
  tables=$(mdb-tables -1 "${saved[0]}" | sort | tr '\n' ' ')
  echo "mdbtools lists: $tables"
  [ -n "$tables" ] || { echo "mdbtools lists no table"; exit 1; }
fi
echo "saved ${saved[0]#$work/}"
echo "screenshots: $out/xvfb-splash.png $out/xvfb-main.png $out/xvfb-preview.png $out/xvfb-completion.png"
