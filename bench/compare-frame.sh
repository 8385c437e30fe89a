#!/usr/bin/env bash
# The frame's own costs, before and after a change, in one run: two release build trees (or
# folders holding copies of their bench programs) side by side. One line per measure, each from
# the same machine a moment apart:
#   - bench_canvas_comment_draw: the ink frame over 2,000 comments, the eraser's batch, and a
#     comment moved, undone and redone among 5,000 comments without appearances (ms per step);
#   - bench_app_comments_pane: the Comments pane over 5,000 comments and 5,000 replies (without
#     and with a search) and the Bookmarks pane over 10,000 open rows (still and scrolling);
#   - bench_app_prefs: writing and reading the settings;
#   - the idle pass of `qv-bench scroll --script still --tabs 20` (idle_med_us, idle_p95_us) on
#     the given file, and with one tab;
#   - the save's read-back (`qv-bench edit --rotate 90 --pages first --save`: check_ms, the
#     read-back before writing; readback_ms, a fresh open of the written file) on the file and
#     on a 2,000-page file built from corpus files.
# Timings of a loaded machine move together: the ratio after/before is what to read.
#
#   bench/compare-frame.sh --before DIR --after DIR [FILE]
#     DIR: a build tree (its bench/ folder is used) or a folder with the bench programs
#     FILE: default the corpus's long/pgfmanual.pdf
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
corpus=${QV_CORPUS_DIR:-$here/../shared/corpus}
before="" after=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --before) before="$2"; shift 2 ;;
    --after) after="$2"; shift 2 ;;
    *) break ;;
  esac
done
[[ -n "$before" && -n "$after" ]] || {
  echo "usage: $0 --before DIR --after DIR [FILE]" >&2
  exit 2
}
file="${1:-$corpus/long/pgfmanual.pdf}"
programs() { if [[ -d "$1/bench" ]]; then echo "$1/bench"; else echo "$1"; fi; }
b=$(programs "$before")
a=$(programs "$after")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-44s %12s %12s %7s\n' measure before after ratio
line() {  # name, before value, after value
  printf '%-44s %12s %12s %7s\n' "$1" "${2:--}" "${3:--}" \
    "$(awk -v x="${2:-0}" -v y="${3:-0}" 'BEGIN { if (x > 0 && y > 0) printf "%.2f", y / x; else print "-" }')"
}

# Google Benchmark programs: the real time of each benchmark, in its own unit, from the JSON
# output (the CSV output refuses benchmarks with counters of their own).
micro() {  # program, filter
  local prog=$1 filter=$2
  for side in before after; do
    local dir=$b
    [[ $side == after ]] && dir=$a
    : >"$work/$side.csv"
    if [[ -x "$dir/$prog" ]]; then
      "$dir/$prog" --benchmark_filter="$filter" --benchmark_format=json 2>/dev/null >"$work/$side.json" || true
      python3 - "$work/$side.json" >"$work/$side.csv" <<'PY' || true
import json, sys
text = open(sys.argv[1]).read()
# Programs that log write their lines to standard output before the report.
start = text.find("{\n")
for b in json.loads(text[start:])["benchmarks"] if start >= 0 else []:
    print(f'{b["name"]},{b["real_time"]},{b["time_unit"]}')
PY
    fi
  done
  local names
  names=$(cut -d, -f1 "$work/before.csv" "$work/after.csv" | awk '!seen[$0]++')
  for n in $names; do
    local x y unit
    x=$(awk -F, -v n="$n" '$1 == n { printf "%.1f", $2 }' "$work/before.csv")
    y=$(awk -F, -v n="$n" '$1 == n { printf "%.1f", $2 }' "$work/after.csv")
    unit=$(awk -F, -v n="$n" '$1 == n { print $3 }' "$work/after.csv" "$work/before.csv" | head -n1)
    line "$n ($unit)" "$x" "$y"
  done
}

micro bench_canvas_comment_draw '.'
micro bench_app_comments_pane '.'
micro bench_app_prefs '.'

field() { sed -n "s/.*[[:space:]]$1=\([^[:space:]]*\).*/\1/p" | head -n1; }
for tabs in 20 1; do
  out_b=$("$b/qv-bench-app" scroll --timeout 300 --zoom 100 --script still --tabs "$tabs" "$file" 2>/dev/null || true)
  out_a=$("$a/qv-bench-app" scroll --timeout 300 --zoom 100 --script still --tabs "$tabs" "$file" 2>/dev/null || true)
  for f in idle_med_us idle_p95_us; do
    line "scroll still, $tabs tab(s): $f" "$(echo "$out_b" | field $f)" "$(echo "$out_a" | field $f)"
  done
done

pages=()
for _ in $(seq 20); do pages+=("$corpus/perf/abuild-manual-1-100.pdf" 1-z); done
qpdf --empty --pages "${pages[@]}" -- "$work/2000-pages.pdf"
for f in "$file" "$work/2000-pages.pdf"; do
  out_b=$("$b/qv-bench" edit --rotate 90 --pages first --save "$f" 2>/dev/null || true)
  out_a=$("$a/qv-bench" edit --rotate 90 --pages first --save "$f" 2>/dev/null || true)
  for k in check_ms readback_ms; do
    line "$(basename "$f") saved: $k" "$(echo "$out_b" | field $k)" "$(echo "$out_a" | field $k)"
  done
done
