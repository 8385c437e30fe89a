#!/usr/bin/env bash
# Times `qv-bench parse` against `qpdf --check` on the same files in one run and prints the
# ratio per file and in total. Both read every object; qpdf also checks the whole structure and
# decodes streams, so the ratio is a yardstick, not an exact match of work.
#
#   bench/compare-parse.sh [FILE...]        (default: the corpus perf/ files)
#   QV_BENCH=build/release-a/bench/qv-bench bench/compare-parse.sh FILE...
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
bench="${QV_BENCH:-}"
if [[ -z "$bench" ]]; then
  for b in "$here"/build/release*/bench/qv-bench "$here"/build/*/bench/qv-bench; do
    if [[ -x "$b" ]]; then bench="$b"; break; fi
  done
fi
[[ -x "$bench" ]] || { echo "qv-bench not found; build it or set QV_BENCH" >&2; exit 2; }
command -v qpdf >/dev/null || { echo "qpdf not found" >&2; exit 2; }

if [[ $# -eq 0 ]]; then
  set -- "$here"/../shared/corpus/perf/*.pdf
fi

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

total_ours=0
total_qpdf=0
printf '%-50s %10s %10s %8s\n' file ours_ms qpdf_ms ratio
for f in "$@"; do
  t0=$(now_ms)
  "$bench" parse "$f" >/dev/null 2>&1 || true
  t1=$(now_ms)
  qpdf --check "$f" >/dev/null 2>&1 || true
  t2=$(now_ms)
  ours=$(( t1 - t0 )); theirs=$(( t2 - t1 ))
  total_ours=$(( total_ours + ours )); total_qpdf=$(( total_qpdf + theirs ))
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { if (b == 0) b = 1; printf "%.2f", a / b }')
  printf '%-50s %10d %10d %8s\n' "$(basename "$f")" "$ours" "$theirs" "$ratio"
done
ratio=$(awk -v a="$total_ours" -v b="$total_qpdf" 'BEGIN { if (b == 0) b = 1; printf "%.2f", a / b }')
printf '%-50s %10d %10d %8s\n' total "$total_ours" "$total_qpdf" "$ratio"
