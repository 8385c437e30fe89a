#!/usr/bin/env bash
# Page edits on a long document in a real window under Xvfb, driven through the UI control
# channel: delete the first page and undo, drag page 2 behind page 6 in the organizer grid,
# choose the first half in the Organize pages panel's page field, delete it and undo, save
# (Ctrl+S), then undo the drag. From the toolkit's frame-time log ("pass N took M ms") it
# prints, per step, the frames drawn, the longest and how many took over 100 ms; then the peers
# on the saved file: qpdf --check, the page count pdfinfo reads, and whether pdftotext of the
# first eight pages reads the original's pages 1, 3, 4, 5, 6, 2, 7, 8 (the drag kept, the rest
# undone).
# Screenshots of each step go to SHOTS when given; QV_KEEP_LOG=FILE keeps the window's log.
#
#   bench/pages-window.sh [--shots DIR] [FILE]     (default: the corpus's long/pgfmanual.pdf)
#   QV_BUILD=path/to/build (default: build/release), or QV_EXE=path/to/quorvant
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QV_BUILD:-$root/build/release}"
exe="${QV_EXE:-$build/apps/quorvant/quorvant}"
corpus="${QV_CORPUS_DIR:-$root/../shared/corpus}"
shots=""
if [ "${1:-}" = "--shots" ]; then shots="$2"; shift 2; mkdir -p "$shots"; fi
file="${1:-$corpus/long/pgfmanual.pdf}"

# shellcheck source=bench/window-steps.sh
. "$root/bench/window-steps.sh"
start_display
name="$(basename "$file")"
copy="$work/$name"
cp "$file" "$copy" && chmod u+w "$copy"
pages=$(pdfinfo "$file" | sed -n 's/^Pages: *//p')
half=$((pages / 2))

QUORVANT_LOG="warn,quorvant*=info,quorvant_toolkit::frame=debug" \
  "$exe" --control "$work/control.json" "$copy" 2>"$work/log" >/dev/null &
pid=$!

# A point in the organizer grid's cell for page $1 (counted from 1 in reading order, the grid
# scrolled to its top), as "x y": the cell's centre, or its left quarter with "left" (a drop
# there lands before that page). Cells are named by page label, so they are found by role.
cell() {
  rpc '{"method":"ui.inspect","params":{"role":"list item","query":"page "}}' | python3 -c '
import json, sys
n, where = int(sys.argv[1]), sys.argv[2]
cells = sorted((w["rect"] for w in json.load(sys.stdin)["widgets"]), key=lambda r: (round(r[1]), r[0]))
x0, y0, x1, y1 = cells[n - 1]
x = x0 + (x1 - x0) / 4 if where == "left" else (x0 + x1) / 2
print(round(x, 1), round((y0 + y1) / 2, 1))
' "$1" "$2"
}
drag() {
  local fx fy tx ty
  read -r fx fy <<<"$(cell 2 centre)"
  read -r tx ty <<<"$(cell 7 left)"
  rpc "{\"method\":\"ui.drag\",\"params\":{\"from\":[$fx,$fy],\"to\":[$tx,$ty],\"steps\":12}}"
}
select_half() {
  rpc '{"method":"ui.focus","params":{"label":"Selected pages"}}' \
      '{"method":"ui.key","params":{"key":"a","modifiers":["ctrl"]}}' \
      "{\"method\":\"ui.type\",\"params\":{\"text\":\"1-$half\"}}" \
      '{"method":"ui.key","params":{"key":"Enter"}}'
}

for _ in $(seq 600); do [ -s "$work/control.json" ] && rpc '{"method":"ui.state"}' >/dev/null 2>&1 && break; sleep 0.2; done
settle 3 120

step delete rpc '{"method":"ui.command","params":{"id":"page.delete"}}'
step undo-delete key z '"ctrl"'
step organize rpc '{"method":"ui.command","params":{"id":"page.organize"}}'
step drag drag
step select-half select_half
step delete-half rpc '{"method":"ui.click","params":{"label":"Delete pages (Delete)"}}'
step undo-half key z '"ctrl"'
step save key s '"ctrl"'
step undo-drag key z '"ctrl"'
grep -o "toast: [^\"]*" "$work/log" | tail -n 8 || true
# The undone drag left changes, so quitting asks first: "Don't save" keeps the saved file as it is.
quit_window

echo "qpdf --check: exit $(qpdf --check "$copy" >/dev/null 2>&1; echo $?)"
echo "pages: $(pdfinfo "$copy" | sed -n 's/^Pages: *//p') of $pages"
# Each page's text as a short digest: the original's first eight, then the saved file's.
digests() {
  for p in 1 2 3 4 5 6 7 8; do pdftotext -f "$p" -l "$p" "$1" - 2>/dev/null | md5sum | cut -c1-8; done
}
digests "$file" >"$work/original"
order=""
while read -r d; do
  q=$(grep -nx "$d" "$work/original" | head -n1 | cut -d: -f1)
  order="$order ${q:-?}"
done < <(digests "$copy")
echo "saved pages 1-8 read as the original's:$order (intended: 1 3 4 5 6 2 7 8)"
[ -n "${QV_KEEP_LOG:-}" ] && cp "$work/log" "$QV_KEEP_LOG"
exit 0
