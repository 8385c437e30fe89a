#!/usr/bin/env bash
# Runs the accessibility checker (qv-bench a11y-check, default rules) beside pdftotext, which
# also reads every page's content, on the same files in one run, and prints the time ratio.
#
#   bench/compare-a11y.sh FILE...
#
# Uses build/release/bench/qv-bench (build it with the release preset first), or $QV_BENCH.
# qv_ms and pdftotext_ms are wall times of whole processes (start-up and file reading
# included); open_ms and check_ms are what qv-bench reports for opening the document and for
# the check alone.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
qv="${QV_BENCH:-$root/build/release/bench/qv-bench}"
[ $# -gt 0 ] || { echo "usage: $0 FILE..." >&2; exit 2; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
now() { date +%s%N; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / (b > 0 ? b : 1) }'; }
field() { sed -n "s/.*[[:space:]]$1=\([0-9.]*\).*/\1/p" "$tmp/qv.out" | head -n 1; }
printf '%-32s %9s %9s %9s %12s %8s  %s\n' file qv_ms open_ms check_ms pdftotext_ms qv/ptt statuses
for f in "$@"; do
  t0=$(now); "$qv" a11y-check --timeout 600 "$f" >"$tmp/qv.out" 2>&1 || true
  t1=$(now); pdftotext -q "$f" /dev/null || true
  t2=$(now)
  q=$(( (t1 - t0) / 1000000 )); p=$(( (t2 - t1) / 1000000 ))
  statuses=$(grep -o 'passed=[0-9]* failed=[0-9]* manual=[0-9]* skipped=[0-9]*' "$tmp/qv.out" | head -n 1)
  printf '%-32s %9d %9s %9s %12d %8s  %s\n' "$(basename "$f")" "$q" "$(field open_ms)" \
    "$(field ms)" "$p" "$(ratio $q $p)" "${statuses:-$(head -n 1 "$tmp/qv.out")}"
done
