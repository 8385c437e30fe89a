#!/usr/bin/env bash
# The whole-document jobs of the tools and panels on a long document in a real window under
# Xvfb: open a copy of FILE (long/pgfmanual.pdf), then Create links from URLs (through the
# command palette), type ten characters into the find field, open the document's properties on
# their Space Audit tab, and choose the distance tool and hover over the page, each followed by
# a few quiet seconds. Then, each in a tab of its own opened through the control channel:
# attach a 50 MB file to FILE with the Attach file tool (the file dialog is a stand-in zenity
# that answers the file's path) and add, move and undo a comment beside it (attach-*); open the
# 10 MB PDF attached to a corpus file from the attachments panel (openatt); add, move and undo
# a comment in a corpus file given 5,000 comments without appearances (undrawn-*); expand an
# outline of 10,000 bookmarks and scroll it (bm-*). The files are made by
# bench/make-panels-files.py. From the toolkit's frame-time log ("pass N took M ms") it prints,
# per step, the frames drawn, the longest and how many took over 100 ms. Screenshots of each
# step go to SHOTS when given. QV_STEPS names the steps to run (say "hover", or a group such as
# "undrawn" for all undrawn-* steps; all by default); the first page is always reported.
# QV_PERF_DIR records each step with `perf record -g` into DIR/STEP.data (QV_PERF_ARGS replaces
# -g, say with "--call-graph dwarf" where the program has no frame pointers).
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
mkdir -p "$work/data" "$work/bin"
: >"$work/log"

# Whether QV_STEPS asks for a step or its group (the part of its name before a dash).
wanted() {
  [ -z "${QV_STEPS:-}" ] && return 0
  case " $QV_STEPS " in *" $1 "*|*" ${1%%-*} "*) return 0 ;; esac
  return 1
}
corpus_file() { [ -f "$corpus/$1" ] || { echo "missing $corpus/$1" >&2; exit 1; }; echo "$corpus/$1"; }
make_files="$root/bench/make-panels-files.py"
if wanted attach; then head -c 50M /dev/urandom >"$work/big.bin"; fi  # 50 MB, incompressible
if wanted openatt; then
  python3 "$make_files" attach "$(corpus_file pdfjs/tracemonkey.pdf)" "$work/attached.pdf" \
    "$(corpus_file long/pgfmanual.pdf)"
fi
if wanted undrawn; then
  python3 "$make_files" comments "$(corpus_file pdfjs/freeculture.pdf)" "$work/undrawn.pdf" 5000
fi
if wanted bm; then
  python3 "$make_files" bookmarks "$(corpus_file pdfjs/tracemonkey.pdf)" "$work/bookmarks.pdf" 10000
fi
# The file dialog: without a session bus the program asks zenity, and this one answers the
# path written to $work/pick.
printf '#!/bin/sh\ncat "%s/pick"\n' "$work" >"$work/bin/zenity"
chmod +x "$work/bin/zenity"

PATH="$work/bin:$PATH" XDG_DATA_HOME="$work/data" \
  QUORVANT_LOG="warn,quorvant*=info,quorvant_toolkit::frame=debug" \
  env -u DBUS_SESSION_BUS_ADDRESS "$exe" --control "$work/control.json" "$copy" \
  2>"$work/log" >/dev/null &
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
  if [ "$name" != first-page ] && ! wanted "$name"; then return 0; fi
  local from=$(($(wc -l <"$work/log") + 1)) perf=""
  if [ -n "${QV_PERF_DIR:-}" ]; then
    mkdir -p "$QV_PERF_DIR"
    # shellcheck disable=SC2086  # QV_PERF_ARGS is a list of perf's options
    perf record -q ${QV_PERF_ARGS:--g} -p "$pid" -o "$QV_PERF_DIR/$name.data" >/dev/null 2>&1 &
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
# The properties open on their first tab; the Space Audit tab is clicked through the control
# channel (the dialog may still be settling where a click at fixed coordinates lands).
audit() {
  xdotool key ctrl+d; sleep 1.5
  [ -n "$shots" ] && import -window root "$shots/props.png"
  rpc ui.click '{"label": "Space Audit"}' >/dev/null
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

# A request over the control channel: METHOD [PARAMS-JSON]; prints the result.
cat >"$work/rpc.py" <<'PY'
import json, socket, sys
c = json.load(open(sys.argv[1]))
f = socket.create_connection(("127.0.0.1", c["port"])).makefile("rwb")
n = 0
def call(method, params=None):
    global n
    n += 1
    msg = {"jsonrpc": "2.0", "id": n, "method": method}
    if params is not None:
        msg["params"] = params
    f.write((json.dumps(msg) + "\n").encode()); f.flush()
    return json.loads(f.readline())
call("auth", {"token": c["token"]})
if sys.argv[2] == "point":
    # A point of the page that shows most in the view, at these fractions of the part shown.
    active = call("ui.state")["result"]["active"]
    v = active["viewport"]
    def shown(r):
        return [max(r[0], v[0]), max(r[1], v[1]), min(r[2], v[2]), min(r[3], v[3])]
    def area(r):
        return max(0, r[2] - r[0]) * max(0, r[3] - r[1])
    x0, y0, x1, y1 = max((shown(p["rect"]) for p in active["pages_on_screen"]), key=area)
    print(round(x0 + (x1 - x0) * float(sys.argv[3])), round(y0 + (y1 - y0) * float(sys.argv[4])))
    sys.exit(0)
r = call(sys.argv[2], json.loads(sys.argv[3]) if len(sys.argv) > 3 else None)
if "error" in r:
    sys.exit(f"{sys.argv[2]}: {r['error']}")
print(json.dumps(r["result"]))
PY
rpc() { python3 "$work/rpc.py" "$work/control.json" "$@"; }
# Opens a file in a tab of its own.
open_tab() { rpc ui.open "{\"path\": \"$1\"}" >/dev/null; sleep 1; }
# Drags between two points of the page that shows most, given as fractions of its part shown.
page_drag() {
  local a b
  a=$(rpc point "$1" "$2"); b=$(rpc point "$3" "$4")
  rpc ui.drag "{\"from\": [${a% *}, ${a#* }], \"to\": [${b% *}, ${b#* }], \"steps\": 12}" >/dev/null
}
# A rectangle comment drawn on the page that shows most, moved by its left edge with the
# Select tool (the rectangle tool stays chosen after drawing), then undone.
add_comment() {
  rpc ui.command '{"id": "comment.square"}' >/dev/null; sleep 0.5
  page_drag 0.35 0.45 0.6 0.55
}
move_comment() {
  rpc ui.set '{"key": "quick", "value": "select"}' >/dev/null; sleep 0.5
  page_drag 0.35 0.5 0.3 0.4
}
undo_comment() { rpc ui.command '{"id": "edit.undo"}' >/dev/null; }
# The Attach file tool, a click on the page, and the stand-in dialog's answer.
attach_big() {
  echo "$work/big.bin" >"$work/pick"
  rpc ui.command '{"id": "comment.attach"}' >/dev/null; sleep 0.5
  local a; a=$(rpc point 0.8 0.2)
  rpc ui.click "{\"x\": ${a% *}, \"y\": ${a#* }}" >/dev/null
}
open_attached() {
  rpc ui.set '{"key": "panel", "value": "attachments"}' >/dev/null; sleep 1
  [ -n "$shots" ] && import -window root "$shots/openatt-panel.png"
  rpc ui.click '{"label": "Open in a new tab"}' >/dev/null
}
expand_bookmarks() {
  rpc ui.set '{"key": "panel", "value": "bookmarks"}' >/dev/null; sleep 1
  rpc ui.click '{"label": "Bookmark options"}' >/dev/null; sleep 0.5
  rpc ui.click '{"label": "Expand all bookmarks"}' >/dev/null
}
# The wheel over the bookmark list, 60 notches down and 20 back up.
scroll_bookmarks() {
  local at; at=$(rpc ui.inspect '{"query": "chapter 1", "limit": 1}' | python3 -c '
import json, sys
b = json.load(sys.stdin)["widgets"][0]["rect"]
print(round((b[0] + b[2]) / 2), round((b[1] + b[3]) / 2))')
  xdotool mousemove $((X + ${at% *})) $((Y + ${at#* }))
  xdotool click --repeat 60 --delay 40 5
  xdotool click --repeat 20 --delay 40 4
}

step first-page true
step links links
grep -E "Created|No unlinked|Couldn't" "$work/log" | tail -n 2 || true
step typing typing
step endfind closefind
step audit audit
step endaudit closeaudit
step hover hover
# The comment steps without "attach" give the same edits on FILE without the attachment.
if wanted attach-add || wanted attach; then
  step attach attach_big
  step attach-add add_comment
  step attach-move move_comment
  step attach-undo undo_comment
fi
if wanted openatt; then
  open_tab "$work/attached.pdf"; settle 3 120
  step openatt open_attached
  rpc ui.state | python3 -c '
import json, sys
print("openatt  tabs:", [d["name"] for d in json.load(sys.stdin)["documents"]])'
fi
if wanted undrawn; then
  open_tab "$work/undrawn.pdf"; settle 3 120
  [ -n "$shots" ] && import -window root "$shots/undrawn-open.png"
  step undrawn-add add_comment
  step undrawn-move move_comment
  step undrawn-undo undo_comment
fi
if wanted bm; then
  open_tab "$work/bookmarks.pdf"; settle 3 120
  step bm-expand expand_bookmarks
  step bm-scroll scroll_bookmarks
fi
# The links left the document changed: the quit asks about it, so the window is ended.
kill -TERM "$pid"; sleep 3; kill -KILL "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
# The whole log, for a closer look, when asked for.
if [ -n "${QV_LOG_COPY:-}" ]; then cp "$work/log" "$QV_LOG_COPY"; fi
