#!/usr/bin/env bash
# Side by side: `qv-bench glyphs` against `mutool draw -F stext`, each run once per file in the
# same run. Per file: the comparison figures (bench/compare-glyphs.py) and the time ratio.
# Usage: bench/compare-glyphs.sh QV_BENCH FILE...
set -uo pipefail
bench="$1"
shift
here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
for f in "$@"; do
  t0=$(date +%s.%N)
  timeout 120 "$bench" glyphs "$f" > "$tmp/ours.tsv" 2> "$tmp/ours.err"
  t1=$(date +%s.%N)
  timeout 120 mutool draw -q -F stext -O preserve-whitespace,preserve-ligatures,inhibit-spaces,mediabox-clip=no \
    -o "$tmp/peer.xml" "$f" > /dev/null 2>&1
  t2=$(date +%s.%N)
  ratio=$(python3 -c "a=$t1-$t0; b=$t2-$t1; print(f'{a/b if b > 0 else 0:.2f}')")
  status=$(grep -o 'glyphs=[0-9]*\|error.*' "$tmp/ours.err" | head -1)
  echo "$f $(python3 "$here/compare-glyphs.py" "$tmp/ours.tsv" "$tmp/peer.xml") time_ratio=$ratio ${status:+($status)}"
done
