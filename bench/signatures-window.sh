#!/usr/bin/env bash
# Edits of a signed document in a real window under Xvfb, driven through the UI control channel:
# turn the current page, undo, add a sticky note in the middle of page 1 (the comment tool, a
# click, text, Ctrl+Enter), undo. From the toolkit's frame-time log ("pass N took M ms") it
# prints, per step, the frames drawn, the longest and how many took over 16 ms. The signature
# verdicts are listed again on a worker after each edit; the frames show whether any of that
# reaches the window's own thread.
# Screenshots of each step go to SHOTS when given; QV_KEEP_LOG=FILE keeps the window's log.
#
#   bench/signatures-window.sh [--shots DIR] FILE
#     FILE: e.g. the 4,000-field file (bench/make-shared-signatures.py) or pgfmanual signed 20
#     times
#   QV_BUILD=path/to/build (default: build/release), or QV_EXE=path/to/quorvant
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QV_BUILD:-$root/build/release}"
exe="${QV_EXE:-$build/apps/quorvant/quorvant}"
shots=""
if [ "${1:-}" = "--shots" ]; then shots="$2"; shift 2; mkdir -p "$shots"; fi
[ $# -eq 1 ] || { echo "usage: $0 [--shots DIR] FILE" >&2; exit 2; }
file="$1"

# shellcheck source=bench/window-steps.sh
. "$root/bench/window-steps.sh"
start_display
copy="$work/$(basename "$file")"
cp "$file" "$copy" && chmod u+w "$copy"

QUORVANT_LOG="warn,quorvant_toolkit::frame=debug" \
  "$exe" --control "$work/control.json" "$copy" 2>"$work/log" >/dev/null &
pid=$!

over_ms=16
# The middle of page 1 on screen, as "x y".
page_middle() {
  rpc '{"method":"ui.state"}' | python3 -c '
import json, sys
pages = json.load(sys.stdin)["active"]["pages_on_screen"]
x0, y0, x1, y1 = next(p["rect"] for p in pages if p["page"] == 1)
print(round((x0 + x1) / 2, 1), round((y0 + y1) / 2, 1))'
}
note() {
  local x y
  read -r x y <<<"$(page_middle)"
  rpc '{"method":"ui.command","params":{"id":"comment.note"}}' \
      "{\"method\":\"ui.click\",\"params\":{\"x\":$x,\"y\":$y}}" \
      '{"method":"ui.type","params":{"text":"checked"}}' \
      '{"method":"ui.key","params":{"key":"Enter","modifiers":["ctrl"]}}'
}

for _ in $(seq 600); do [ -s "$work/control.json" ] && rpc '{"method":"ui.state"}' >/dev/null 2>&1 && break; sleep 0.2; done
settle 3 120

step rotate rpc '{"method":"ui.command","params":{"id":"page.rotate"}}'
step undo-rotate key z '"ctrl"'
step note note
step undo-note key z '"ctrl"'
grep -o "toast: [^\"]*" "$work/log" | tail -n 4 || true
[ -n "${QV_KEEP_LOG:-}" ] && cp "$work/log" "$QV_KEEP_LOG"
# The undone edits leave nothing to save; a prompt, if any, is answered "Don't save".
quit_window
exit 0
