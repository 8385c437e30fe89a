#!/usr/bin/env bash
# Counts the words of the same files with qv-bench words (the word count dialog's run: every
# page's text extracted and segmented) and extracts their text with pdftotext, in one run, and
# prints both times and their ratio. Pass --tables or --images before the files to count with
# those exclusions.
#
#   bench/compare-words.sh [--tables] [--images] FILE...
#
# Uses build/release/bench/qv-bench (build it with the release preset first), or $QV_BENCH.
# qv_ms and pdftotext_ms are wall times of whole processes; qv_in_ms is the time qv-bench itself
# reports for the counting run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
qv="${QV_BENCH:-$root/build/release/bench/qv-bench}"
opts=()
while [ $# -gt 0 ] && [[ "$1" == --* ]]; do opts+=("$1"); shift; done
[ $# -gt 0 ] || { echo "usage: $0 [--tables] [--images] FILE..." >&2; exit 2; }
now() { date +%s%N; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / (b > 0 ? b : 1) }'; }
printf '%-32s %7s %9s %8s %10s %12s %8s\n' file pages words qv_ms qv_in_ms pdftotext_ms qv/ptt
for f in "$@"; do
  t0=$(now); out=$("$qv" words "${opts[@]}" "$f" 2>&1 || true)
  t1=$(now); pdftotext -q -enc UTF-8 "$f" /dev/null || true
  t2=$(now)
  q=$(( (t1 - t0) / 1000000 )); p=$(( (t2 - t1) / 1000000 ))
  field() { sed -n "s/.*[[:space:]]$1=\([0-9]*\).*/\1/p" <<<"$out" | head -n 1; }
  printf '%-32s %7s %9s %8d %10s %12d %8s\n' "$(basename "$f")" "$(field pages)" "$(field words)" "$q" \
    "$(field ms)" "$p" "$(ratio $q $p)"
  rss=$(field rss_kb); [ -n "$rss" ] && printf '  rss_kb=%s\n' "$rss"
done
