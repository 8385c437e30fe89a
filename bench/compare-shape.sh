#!/usr/bin/env bash
# Times `qv-bench shape` against hb-shape on the same lines and fonts and prints the ratio per
# script and in total. Both shape every line with the same engine; qv-bench also runs the
# bidirectional algorithm and builds the cluster texts, hb-shape also formats its output.
#
# qv-bench's `shape` is the program qv-bench-shape, which links the fonts library alone; it is
# run directly, since going through qv-bench would add qv-bench's own start to every run, and
# with --child, which shapes the file in that process as hb-shape does, without the child
# process qv-bench starts per file to survive a crash. Each side runs RUNS times, alternating,
# and the figures are medians: CPU time (user + system), which a busy machine disturbs less
# than the elapsed time printed beside it.
#
#   bench/compare-shape.sh [LINES]        (default: 5000 lines per script; RUNS=5)
#   QV_BENCH=build/release-a/bench/qv-bench bench/compare-shape.sh
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
bench="${QV_BENCH:-}"
if [[ -z "$bench" ]]; then
  for b in "$here"/build/release*/bench/qv-bench-shape "$here"/build/*/bench/qv-bench-shape \
           "$here"/build/release*/bench/qv-bench "$here"/build/*/bench/qv-bench; do
    if [[ -x "$b" ]]; then bench="$b"; break; fi
  done
fi
# Given qv-bench, take the program beside it that runs `shape`.
if [[ -x "$(dirname "$bench")/qv-bench-shape" ]]; then bench="$(dirname "$bench")/qv-bench-shape"; fi
[[ -x "$bench" ]] || { echo "qv-bench not found; build it or set QV_BENCH" >&2; exit 2; }
command -v hb-shape >/dev/null || { echo "hb-shape not found (libharfbuzz-bin)" >&2; exit 2; }

lines="${1:-5000}"
runs="${RUNS:-5}"
noto=/usr/share/fonts/truetype/noto
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# script | font | one line of text, every character of which the font maps (a line with one
# that it lacks is refused after shaping: qv-bench would then time the refusal)
rows=(
  "Arabic|$noto/NotoNaskhArabic-Regular.ttf|مرحبا بكم في العالم، هذا سطر من النص العربي للقياس"
  "Hebrew|$noto/NotoSansHebrew-Regular.ttf|שָׁלוֹם עולם - זוהי שורה של טקסט עברי למדידה"
  "Thai|$noto/NotoSansThai-Regular.ttf|สวัสดีครับ นี่คือบรรทัดข้อความภาษาไทยสำหรับการวัด"
  "Latin|$here/crates/fonts/data/Inter-Regular.ttf|The quick brown fox jumps over the lazy dog, 0123456789."
)

# Runs the command once; prints "elapsed_ms cpu_ms".
timed() {
  local TIMEFORMAT='%3R %3U %3S' t
  t=$({ time "$@" >/dev/null 2>&1; } 2>&1) || true
  awk -v t="$t" 'BEGIN { split(t, f, " "); printf "%d %d\n", f[1] * 1000, (f[2] + f[3]) * 1000 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) b = 1; printf "%.2f", a / b }'; }

total_ours=0
total_hb=0
printf '%-10s %10s %10s %8s %12s %12s\n' script ours_cpu hb_cpu ratio ours_elapsed hb_elapsed
for row in "${rows[@]}"; do
  IFS='|' read -r name font text <<<"$row"
  [[ -r "$font" ]] || { echo "$name: $font missing, skipped" >&2; continue; }
  file="$tmp/$name.txt"
  for ((i = 0; i < lines; i++)); do printf '%s\n' "$text"; done >"$file"
  : >"$tmp/ours" && : >"$tmp/hb"
  for ((r = 0; r < runs; r++)); do
    # --child writes its status line ("ok<TAB>lines=N glyphs=N failed=N ...") to descriptor 3.
    timed "$bench" --child shape --font "$font" "$file" 3>"$tmp/status" >>"$tmp/ours"
    timed hb-shape --text-file="$file" "$font" >>"$tmp/hb"
  done
  grep -q ' failed=0 ' "$tmp/status" || echo "$name: qv-bench did not shape every line: $(cat "$tmp/status")" >&2
  ours=$(cut -d' ' -f2 "$tmp/ours" | median); theirs=$(cut -d' ' -f2 "$tmp/hb" | median)
  ours_el=$(cut -d' ' -f1 "$tmp/ours" | median); theirs_el=$(cut -d' ' -f1 "$tmp/hb" | median)
  total_ours=$((total_ours + ours)); total_hb=$((total_hb + theirs))
  printf '%-10s %10d %10d %8s %12d %12d\n' "$name" "$ours" "$theirs" "$(ratio "$ours" "$theirs")" \
    "$ours_el" "$theirs_el"
done
printf '%-10s %10d %10d %8s\n' total "$total_ours" "$total_hb" "$(ratio "$total_ours" "$total_hb")"
