#!/usr/bin/env bash
# Renders the same pages with qv-bench, mutool draw and pdftoppm in one run and prints the time
# ratios, then compares our first pages with mutool's pixels.
#
#   bench/compare-render.sh [--dpi D] [--pages A-B] FILE...
#
# Uses build/release/bench/qv-bench (build it with the release preset first).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
qv="${QV_BENCH:-$root/build/release/bench/qv-bench}"
dpi=150
pages=""
while [ $# -gt 0 ]; do
  case "$1" in
    --dpi) dpi="$2"; shift 2 ;;
    --pages) pages="$2"; shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--dpi D] [--pages A-B] FILE..." >&2; exit 2; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
now() { date +%s%N; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / (b > 0 ? b : 1) }'; }
printf '%-40s %6s %10s %10s %10s %8s %8s\n' file pages qv_ms mutool_ms pdftoppm_ms qv/mu qv/ppm
tq=0; tm=0; tp=0
for f in "$@"; do
  n=$(qpdf --show-npages "$f" 2>/dev/null || echo 0)
  first=1; last=$n
  if [ -n "$pages" ]; then first=${pages%-*}; last=${pages#*-}; [ "$last" -gt "$n" ] && last=$n; fi
  [ "$n" -gt 0 ] || { echo "$f: no pages" >&2; continue; }
  s=$(now); "$qv" render --dpi "$dpi" --pages "$first-$last" "$f" >/dev/null; q=$(( ($(now)-s)/1000000 ))
  s=$(now); mutool draw -q -r "$dpi" -o /dev/null -F pam "$f" "$first-$last" 2>/dev/null; m=$(( ($(now)-s)/1000000 ))
  s=$(now); pdftoppm -q -r "$dpi" -f "$first" -l "$last" "$f" "$tmp/ppm" 2>/dev/null; p=$(( ($(now)-s)/1000000 )); rm -f "$tmp"/ppm*
  tq=$((tq+q)); tm=$((tm+m)); tp=$((tp+p))
  printf '%-40s %6s %10s %10s %10s %8.2f %8.2f\n' "$(basename "$f")" "$((last-first+1))" "$q" "$m" "$p" \
    "$(ratio "$q" "$m")" "$(ratio "$q" "$p")"
  # Pixels of the first page against mutool's.
  "$qv" render --dpi "$dpi" --pages "$first-$first" --out "$tmp" "$f" >/dev/null 2>&1 || true
  stem=$(basename "${f%.*}")
  mutool draw -q -r "$dpi" -o "$tmp/ref.png" "$f" "$first" 2>/dev/null || true
  if [ -f "$tmp/$stem-$first.png" ] && [ -f "$tmp/ref.png" ]; then
    echo "    page $first vs mutool: $("$qv" _pixdiff "$tmp/$stem-$first.png" "$tmp/ref.png")"
  fi
  rm -f "$tmp"/*.png
done
printf 'total: qv %d ms, mutool %d ms, pdftoppm %d ms; ratio qv/mutool %.2f, qv/pdftoppm %.2f\n' \
  "$tq" "$tm" "$tp" "$(ratio "$tq" "$tm")" "$(ratio "$tq" "$tp")"
