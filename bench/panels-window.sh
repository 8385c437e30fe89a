#!/usr/bin/env bash
# The whole-document jobs of the tools and panels on a long document in a real window under
# Xvfb: open a copy of FILE (long/pgfmanual.pdf), then Create links from URLs (through the
# command palette), type ten characters into the find field, open the document's properties on
# their Space Audit tab, and choose the distance tool and hover over the page, each followed by
# a few quiet seconds. From the toolkit's frame-time log ("pass N took M ms") it prints, per
# step, the frames drawn, the longest and how many took over 100 ms. Screenshots of each step go
# to SHOTS when given. QV_STEPS names the steps to run (say "hover"; all by default); the
# first page is always reported. QV_PERF_DIR records each step with `perf record -g` into
# DIR/STEP.data.
#
#   bench/panels-window.sh [--shots DIR] [FILE]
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
eval "$(xdotool getwindowgeometry --shell "$win")"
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
  if [ -n "${QV_STEPS:-}" ] && [ "$name" != first-page ]; then
    case " $QV_STEPS " in *" $name "*) ;; *) return 0 ;; esac
  fi
  local from=$(($(wc -l <"$work/log") + 1)) perf=""
  if [ -n "${QV_PERF_DIR:-}" ]; then
    mkdir -p "$QV_PERF_DIR"
    perf record -q -g -p "$pid" -o "$QV_PERF_DIR/$name.data" >/dev/null 2>&1 &
    perf=$!; sleep 0.5
  fi
  "$@"
  settle 3 180
  if [ -n "$perf" ]; then kill -INT "$perf" 2>/dev/null || true; wait "$perf" 2>/dev/null || true; fi
  report "$name" "$from"
  [ -n "$shots" ] && import -window root "$shots/$name.png"
  return 0
}
# A command through the palette; its field sits 116 px below the window's top, centred.
palette() {
  xdotool key ctrl+k; sleep 0.7
  xdotool mousemove $((X + WIDTH / 2)) $((Y + 116)) click 1; sleep 0.3
  xdotool type --delay 20 "$1"; sleep 0.5
  xdotool key Return
}
# The step ends once the links are made (their toast is logged).
links() {
  palette "Create links from URLs"
  for _ in $(seq 1800); do
    grep -qE "Created [0-9]* links?|No unlinked|Couldn't" "$work/log" && break
    sleep 0.1
  done
}
# The find bar opens at the top right of the page column; its field is clicked, then ten
# characters are typed, one every 150 ms.
typing() {
  xdotool key ctrl+f; sleep 1
  xdotool mousemove $((X + ${QV_FIND_X:-635})) $((Y + ${QV_FIND_Y:-116})) click 1; sleep 0.3
  xdotool type --delay 150 "pgfkeys to"
}
closefind() { xdotool key Escape; }
# The properties open on their first tab; the Space Audit tab is the sixth.
audit() {
  xdotool key ctrl+d; sleep 1.5
  [ -n "$shots" ] && import -window root "$shots/props.png"
  xdotool mousemove $((X + ${QV_AUDIT_TAB_X:-847})) $((Y + ${QV_AUDIT_TAB_Y:-281})) click 1
}
closeaudit() { xdotool key Escape; }
# The distance tool, then the pointer crossing the page in small steps.
# QV_HOVER_KEY (say "End") is pressed first, to measure on another page than the first.
hover() {
  if [ -n "${QV_HOVER_KEY:-}" ]; then xdotool key "$QV_HOVER_KEY"; sleep 3; fi
  palette "Measure distance"; sleep 1
  for i in $(seq 0 20); do
    xdotool mousemove $((X + 400 + i * 10)) $((Y + 300 + i * 5)); sleep 0.05
  done
}

step first-page true
step links links
grep -E "Created|No unlinked|Couldn't" "$work/log" | tail -n 2 || true
step typing typing
step endfind closefind
step audit audit
step endaudit closeaudit
step hover hover
# The links left the document changed: the quit asks about it, so the window is ended.
kill -TERM "$pid"; sleep 3; kill -KILL "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
# The whole log, for a closer look, when asked for.
if [ -n "${QV_LOG_COPY:-}" ]; then cp "$work/log" "$QV_LOG_COPY"; fi
