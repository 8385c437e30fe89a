#!/usr/bin/env bash
# Times `qv-bench layout` against pango-view on the same 5,000-word paragraph, font, size and
# wrapping width, each as a whole process, and prints the ratio. Both shape, break and lay out
# the paragraph; pango-view also renders it to an image, which it cannot skip.
#
#   bench/compare-layout.sh [WORDS] [RUNS]   (default: 5000 words, 5 runs each)
#   QV_BENCH=build/release/bench/qv-bench bench/compare-layout.sh
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
bench="${QV_BENCH:-}"
if [[ -z "$bench" ]]; then
  for b in "$here"/build/release*/bench/qv-bench "$here"/build/*/bench/qv-bench; do
    if [[ -x "$b" ]]; then bench="$b"; break; fi
  done
fi
[[ -x "$bench" ]] || { echo "qv-bench not found; build it or set QV_BENCH" >&2; exit 2; }
command -v pango-view >/dev/null || { echo "pango-view not found (pango1.0-tools)" >&2; exit 2; }

words="${1:-5000}"
runs="${2:-5}"
font="$here/crates/fonts/data/Inter-Regular.ttf"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# A fontconfig that knows only this font, so pango-view uses the same file.
mkdir -p "$tmp/fonts"
ln -s "$font" "$tmp/fonts/"
cat >"$tmp/fonts.conf" <<CONF
<?xml version="1.0"?>
<fontconfig><dir>$tmp/fonts</dir><cachedir>$tmp/cache</cachedir></fontconfig>
CONF
FONTCONFIG_FILE="$tmp/fonts.conf" fc-cache >/dev/null 2>&1 || true

vocab=(the document page annotation is saved with every change in its own revision and signature)
for ((i = 0; i < words; i++)); do printf '%s ' "${vocab[$((RANDOM % ${#vocab[@]}))]}"; done >"$tmp/para.txt"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
t0=$(now_ms)
for ((r = 0; r < runs; r++)); do
  "$bench" layout --font "$font" --size 16 --width 600 "$tmp/para.txt" >/dev/null
done
t1=$(now_ms)
for ((r = 0; r < runs; r++)); do
  FONTCONFIG_FILE="$tmp/fonts.conf" pango-view --no-display --pixels --font="Inter 16" \
    --width=600 --wrap=word --hinting=none -o "$tmp/out.png" "$tmp/para.txt" >/dev/null
done
t2=$(now_ms)
ours=$(( t1 - t0 )); theirs=$(( t2 - t1 ))
printf '%-12s %10s %10s %8s\n' paragraph ours_ms pango_ms ratio
printf '%-12s %10d %10d %8s\n' "${words}w" "$ours" "$theirs" \
  "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { if (b == 0) b = 1; printf "%.2f", a / b }')"
