#!/usr/bin/env bash
# Automatic tagging of a 1,000-page text-only document made from qpdf/good17.pdf (30 pages)
# with qpdf, timed by qv-bench autotag (open, tag, save in full), beside qpdf rewriting the same
# file in full.
#
#   bench/compare-autotag.sh [CORPUS]
#
# Uses build/release/bench/qv-bench (build it with the release preset first), or $QV_BENCH.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
qv="${QV_BENCH:-$root/build/release/bench/qv-bench}"
corpus="${1:-$root/../shared/corpus}"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
src="$corpus/qpdf/good17.pdf"
# 33 copies of the 30 pages and the first 10 once more: 1,000 pages.
args=()
for _ in $(seq 33); do args+=("$src" 1-30); done
args+=("$src" 1-10)
qpdf --empty --pages "${args[@]}" -- "$tmp/long.pdf"
echo "pages: $(qpdf --show-npages "$tmp/long.pdf")"
now() { date +%s%N; }
t0=$(now); "$qv" autotag --out "$tmp/tagged.pdf" "$tmp/long.pdf"; t1=$(now)
qpdf "$tmp/long.pdf" "$tmp/copy.pdf"; t2=$(now)
q=$(( (t1 - t0) / 1000000 )); p=$(( (t2 - t1) / 1000000 ))
awk -v a="$q" -v b="$p" 'BEGIN { printf "qv_ms=%d qpdf_ms=%d ratio=%.3f\n", a, b, a / (b > 0 ? b : 1) }'
qpdf --check "$tmp/tagged.pdf" >/dev/null && echo "qpdf --check: ok"
