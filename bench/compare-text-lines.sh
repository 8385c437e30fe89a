#!/usr/bin/env bash
# Reads every page of the same files as the text editing tools do (qv-bench text-lines) beside
# `mutool draw -F stext` and `pdftotext -bbox`, whole processes, and prints the times and their
# ratios in one run, with the slowest page qv-bench met (the text tools read a page on a click).
#
#   bench/compare-text-lines.sh [FILE...]
#
# Without files: perf/pdf-spec-1-100.pdf, pdfjs/freeculture.pdf and long/pgfmanual.pdf of the
# corpus. Uses build/release/bench/qv-bench (build it with the release preset first), or
# $QV_BENCH.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
qv="${QV_BENCH:-$root/build/release/bench/qv-bench}"
corpus="${QV_CORPUS_DIR:-$root/../shared/corpus}"
if [ $# -eq 0 ]; then
  set -- "$corpus/perf/pdf-spec-1-100.pdf" "$corpus/pdfjs/freeculture.pdf" "$corpus/long/pgfmanual.pdf"
fi
now() { date +%s%N; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / (b > 0 ? b : 1) }'; }
printf '%-28s %7s %8s %8s %10s %10s %11s %8s %8s\n' file pages lines qv_ms slowest_ms mutool_ms pdftotext_ms qv/mu qv/ptt
tq=0; tm=0; tp=0
for f in "$@"; do
  t0=$(now); out=$("$qv" text-lines "$f" 2>&1 || true)
  t1=$(now); mutool draw -q -F stext -o /dev/null "$f" >/dev/null 2>&1 || true
  t2=$(now); pdftotext -q -bbox "$f" /dev/null >/dev/null 2>&1 || true
  t3=$(now)
  q=$(( (t1 - t0) / 1000000 )); m=$(( (t2 - t1) / 1000000 )); p=$(( (t3 - t2) / 1000000 ))
  field() { sed -n "s/.*[[:space:]]$1=\([0-9]*\).*/\1/p" <<<"$out" | head -n 1; }
  tq=$((tq + q)); tm=$((tm + m)); tp=$((tp + p))
  printf '%-28s %7s %8s %8d %10s %10d %11d %8s %8s\n' "$(basename "$f")" "$(field pages)" "$(field lines)" \
    "$q" "$(field slowest_ms)" "$m" "$p" "$(ratio $q $m)" "$(ratio $q $p)"
done
printf '%-28s %7s %8s %8d %10s %10d %11d %8s %8s\n' total "" "" "$tq" "" "$tm" "$tp" "$(ratio $tq $tm)" "$(ratio $tq $tp)"
