#!/usr/bin/env bash
# The main road on a long document in a real window under Xvfb: open a copy of FILE
# (long/pgfmanual.pdf), wait for the first page, then rotate the first page (through the command
# palette), undo, redo and save (Ctrl+S), rotate again and revert (its question answered), each
# followed by a few quiet seconds. From the
# toolkit's frame-time log ("pass N took M ms") it prints, per step, the frames drawn and the
# longest, and how many took over 100 ms; then qpdf --check of the saved file and the first
# page's rotation as pdfinfo reads it. Screenshots of each step go to SHOTS when given.
#
#   bench/long-window.sh [--shots DIR] [FILE]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
exe="${QV_EXE:-$root/build/release/apps/quorvant/quorvant}"
corpus="${QV_CORPUS_DIR:-$root/../shared/corpus}"
shots=""
if [ "${1:-}" = "--shots" ]; then shots="$2"; shift 2; mkdir -p "$shots"; fi
file="${1:-$corpus/long/pgfmanual.pdf}"

work="$(mktemp -d)"
trap 'kill "$pid" 2>/dev/null || true; kill "$xpid" 2>/dev/null || true; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 2>/dev/null 3>"$work/display" &
xpid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
copy="$work/$(basename "$file")"
cp "$file" "$copy" && chmod u+w "$copy"
mkdir -p "$work/data"
: >"$work/log"

XDG_DATA_HOME="$work/data" QUORVANT_LOG="warn,quorvant*=info,quorvant_toolkit::frame=debug" \
  "$exe" "$copy" 2>"$work/log" >/dev/null &
pid=$!

# Waits until no frame was logged for `quiet` seconds (at most `limit`).
settle() {
  local quiet="$1" limit="$2" last now same=0 t=0
  last=$(wc -l <"$work/log")
  while [ "$t" -lt $((limit * 10)) ]; do
    sleep 0.1; t=$((t + 1))
    now=$(wc -l <"$work/log")
    if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; last="$now"; fi
    [ "$same" -ge $((quiet * 10)) ] && return 0
  done
}
window() { xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -n1; }

settle 3 120
win=$(window)
[ -n "$win" ] || { echo "no window"; cat "$work/log" >&2; exit 1; }
xdotool windowfocus --sync "$win" 2>/dev/null || true
[ -n "$shots" ] && import -window root "$shots/0-open.png"

report() {
  local name="$1" from="$2"
  tail -n +"$from" "$work/log" | sed -n 's/.*pass [0-9]* took \([0-9.]*\) ms.*/\1/p' >"$work/times"
  local n max over
  n=$(wc -l <"$work/times")
  max=$(sort -n "$work/times" | tail -n1)
  over=$(awk '$1 > 100' "$work/times" | wc -l)
  printf '%-8s frames=%-5s longest_ms=%-8s over_100ms=%s\n' "$name" "$n" "${max:-0}" "$over"
}
step() {
  local name="$1"; shift
  local from=$(($(wc -l <"$work/log") + 1))
  "$@"
  settle 3 120
  report "$name" "$from"
  [ -n "$shots" ] && import -window root "$shots/$name.png"
  return 0
}
# A command through the palette; its field sits 116 px below the window's top, centred.
palette() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool key ctrl+k; sleep 0.7
  xdotool mousemove $((X + WIDTH / 2)) $((Y + 116)) click 1; sleep 0.3
  xdotool type --delay 20 "$1"; sleep 0.5
  xdotool key Return
}
rotate() { palette "Rotate pages clockwise"; }
# Revert asks first, with the keyboard's focus on its cautious Cancel: Shift+Tab moves it to
# Revert and Return answers.
revert() {
  palette "Revert"; sleep 1.5
  xdotool key shift+Tab; sleep 0.3
  xdotool key Return
}

step first-page true
step rotate rotate
step undo xdotool key ctrl+z
step redo xdotool key ctrl+shift+z
step save xdotool key ctrl+s
step rotate-2 rotate
step revert revert
grep -E "Saved|Reverted|Couldn't" "$work/log" | tail -n 3 || true
kill -TERM "$pid"; wait "$pid" 2>/dev/null || true
echo "qpdf --check: exit $(qpdf --check "$copy" >/dev/null 2>&1; echo $?)"
echo "page 1 rotation: $(pdfinfo -f 1 -l 1 "$copy" | sed -n 's/^Page *1 rot: *//p')"
