#!/usr/bin/env bash
# What "Create links from URLs" holds the frame for, beside pdftotext extracting the same text:
# qv-bench links reports the address search of every page (text extraction included, find_ms),
# the one edit linking them all (apply_ms) and their sum (held_ms); pdftotext_ms is the wall time
# of `pdftotext FILE -` as a whole process.
#
#   bench/compare-links.sh FILE...
#
# Uses build/release/bench/qv-bench (build it with the release preset first), or $QV_BENCH.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
qv="${QV_BENCH:-$root/build/release/bench/qv-bench}"
[ $# -gt 0 ] || { echo "usage: $0 FILE..." >&2; exit 2; }
now() { date +%s%N; }
field() { sed -n "s/.*[[:space:]]$1=\([0-9.]*\).*/\1/p" | head -n 1; }
printf '%-32s %6s %6s %10s %10s %10s %13s\n' file pages found find_ms apply_ms held_ms pdftotext_ms
for f in "$@"; do
  out=$("$qv" links "$f" 2>&1 || true)
  t0=$(now); pdftotext -q "$f" - >/dev/null || true; t1=$(now)
  printf '%-32s %6s %6s %10s %10s %10s %13d\n' "$(basename "$f")" \
    "$(field pages <<<"$out")" "$(field found <<<"$out")" "$(field find_ms <<<"$out")" \
    "$(field apply_ms <<<"$out")" "$(field held_ms <<<"$out")" $(( (t1 - t0) / 1000000 ))
done
