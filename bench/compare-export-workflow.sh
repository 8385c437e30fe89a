#!/usr/bin/env bash
# The Export screen's job (qv-bench export-workflow, export_ui::run as the window runs it) beside
# the peers, in one run: every page as PNG at --dpi (300 unless given) beside `pdftoppm -r D
# -png`, and "Export all images" beside `pdfimages -all`. qv's time is the job's own (ms=, from
# the snapshot to its sentence; the file is opened first); the peers' are whole processes.
#
#   bench/compare-export-workflow.sh [--dpi D] [--images FILE] FILE...
#
# Uses build/release/bench/qv-bench (build qv-bench and qv-bench-app with the release preset
# first), or $QV_BENCH.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
qv="${QV_BENCH:-$root/build/release/bench/qv-bench}"
dpi=300
images=""
while [ $# -gt 0 ]; do
  case "$1" in
    --dpi) dpi="$2"; shift 2 ;;
    --images) images="$2"; shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || [ -n "$images" ] || { echo "usage: $0 [--dpi D] [--images FILE] FILE..." >&2; exit 2; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
now() { date +%s%N; }
ms_since() { echo $(( ($(now) - $1) / 1000000 )); }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / (b > 0 ? b : 1) }'; }
field() { sed -n "s/.*[[:space:]]$1=\([0-9.]*\).*/\1/p" "$2" | head -n 1; }

if [ $# -gt 0 ]; then
  printf '\npng at %s dpi\n%-28s %6s %8s %12s %8s\n' "$dpi" file pages qv_ms pdftoppm_ms qv/ppm
  for f in "$@"; do
    rm -rf "$tmp"/*; mkdir -p "$tmp/qv" "$tmp/ref"
    "$qv" export-workflow --kind image --format png --dpi "$dpi" --out "$tmp/qv" "$f" >"$tmp/qv.out" 2>&1 || true
    q=$(field ms "$tmp/qv.out"); n=$(field pages "$tmp/qv.out")
    s=$(now); pdftoppm -q -r "$dpi" -png "$f" "$tmp/ref/ppm" 2>/dev/null || true; p=$(ms_since "$s")
    printf '%-28s %6s %8s %12d %8s\n' "$(basename "$f")" "${n:-0}" "${q:-0}" "$p" "$(ratio "${q:-0}" "$p")"
  done
fi
if [ -n "$images" ]; then
  rm -rf "$tmp"/*; mkdir -p "$tmp/qv" "$tmp/ref"
  "$qv" export-workflow --kind all-images --out "$tmp/qv" "$images" >"$tmp/qv.out" 2>&1 || true
  q=$(field ms "$tmp/qv.out")
  s=$(now); pdfimages -all "$images" "$tmp/ref/img" 2>/dev/null || true; p=$(ms_since "$s")
  printf '\nall images\n%-28s %8s %8s %13s %12s %8s\n' file qv_files qv_ms pdfimages_ms peer_files qv/pdfimages
  printf '%-28s %8s %8s %13d %12s %8s\n' "$(basename "$images")" "$(ls "$tmp/qv" | wc -l)" "${q:-0}" "$p" \
    "$(ls "$tmp/ref" | wc -l)" "$(ratio "${q:-0}" "$p")"
fi
