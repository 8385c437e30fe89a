#!/usr/bin/env bash
# Times `qv-bench shape` against hb-shape on the same lines and fonts in one run and prints the
# ratio per script and in total. Both shape every line with the same engine; qv-bench also runs
# the bidirectional algorithm and builds the cluster texts, hb-shape also formats its output.
#
#   bench/compare-shape.sh [LINES]        (default: 5000 lines per script)
#   QV_BENCH=build/release-a/bench/qv-bench bench/compare-shape.sh
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
bench="${QV_BENCH:-}"
if [[ -z "$bench" ]]; then
  for b in "$here"/build/release*/bench/qv-bench "$here"/build/*/bench/qv-bench; do
    if [[ -x "$b" ]]; then bench="$b"; break; fi
  done
fi
[[ -x "$bench" ]] || { echo "qv-bench not found; build it or set QV_BENCH" >&2; exit 2; }
command -v hb-shape >/dev/null || { echo "hb-shape not found (libharfbuzz-bin)" >&2; exit 2; }

lines="${1:-5000}"
noto=/usr/share/fonts/truetype/noto
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# script | font | one line of text
rows=(
  "Arabic|$noto/NotoNaskhArabic-Regular.ttf|مرحبا بكم في العالم، هذا سطر من النص العربي للقياس"
  "Hebrew|$noto/NotoSansHebrew-Regular.ttf|שָׁלוֹם עולם, זוהי שורה של טקסט עברי למדידה"
  "Thai|$noto/NotoSansThai-Regular.ttf|สวัสดีครับ นี่คือบรรทัดข้อความภาษาไทยสำหรับการวัด"
  "Latin|$here/crates/fonts/data/Inter-Regular.ttf|The quick brown fox jumps over the lazy dog, 0123456789."
)

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

total_ours=0
total_hb=0
printf '%-10s %10s %10s %8s\n' script ours_ms hb_ms ratio
for row in "${rows[@]}"; do
  IFS='|' read -r name font text <<<"$row"
  [[ -r "$font" ]] || { echo "$name: $font missing, skipped" >&2; continue; }
  file="$tmp/$name.txt"
  for ((i = 0; i < lines; i++)); do printf '%s\n' "$text"; done >"$file"
  t0=$(now_ms)
  "$bench" shape --font "$font" "$file" >/dev/null 2>&1 || true
  t1=$(now_ms)
  hb-shape --text-file="$file" "$font" >/dev/null 2>&1 || true
  t2=$(now_ms)
  ours=$(( t1 - t0 )); theirs=$(( t2 - t1 ))
  total_ours=$(( total_ours + ours )); total_hb=$(( total_hb + theirs ))
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { if (b == 0) b = 1; printf "%.2f", a / b }')
  printf '%-10s %10d %10d %8s\n' "$name" "$ours" "$theirs" "$ratio"
done
ratio=$(awk -v a="$total_ours" -v b="$total_hb" 'BEGIN { if (b == 0) b = 1; printf "%.2f", a / b }')
printf '%-10s %10d %10d %8s\n' total "$total_ours" "$total_hb" "$ratio"
