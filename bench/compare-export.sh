#!/usr/bin/env bash
# Exports every page of the same files with qv-bench export, mutool draw and pdftoppm (PNG and
# JPEG), and pdftotext (text), and prints the time ratios. For PNG mutool draws with as many
# threads as qv-bench reports workers (-B 256 -T N: its threads share the bands of one page, ours
# take whole pages), so that both use the same thread count; its JPEG output and pdftoppm have a
# single thread.
#
#   bench/compare-export.sh [--dpi D] [--formats "png jpeg text"] FILE...
#
# Uses build/release/bench/qv-bench (build it with the release preset first), or $QV_BENCH.
# All times are wall times of whole processes (start-up and file reading included).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
qv="${QV_BENCH:-$root/build/release/bench/qv-bench}"
dpi=150
formats="png jpeg text"
while [ $# -gt 0 ]; do
  case "$1" in
    --dpi) dpi="$2"; shift 2 ;;
    --formats) formats="$2"; shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--dpi D] [--formats LIST] FILE..." >&2; exit 2; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
now() { date +%s%N; }
ms_since() { echo $(( ($(now) - $1) / 1000000 )); }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / (b > 0 ? b : 1) }'; }
for fmt in $formats; do
  printf '\n%s at %s dpi\n' "$fmt" "$dpi"
  if [ "$fmt" = text ]; then
    printf '%-32s %6s %8s %12s %8s\n' file pages qv_ms pdftotext_ms qv/ptt
  else
    printf '%-32s %6s %7s %8s %10s %11s %8s %8s\n' file pages workers qv_ms mutool_ms pdftoppm_ms qv/mu qv/ppm
  fi
  tq=0; tm=0; tp=0
  for f in "$@"; do
    rm -rf "$tmp"/*; mkdir -p "$tmp/qv" "$tmp/ref"
    s=$(now); "$qv" export --format "$fmt" --dpi "$dpi" --out "$tmp/qv" "$f" >"$tmp/qv.out" 2>&1 || true
    q=$(ms_since "$s")
    n=$(sed -n 's/.*[[:space:]]pages=\([0-9]*\).*/\1/p' "$tmp/qv.out" | head -n 1); n=${n:-0}
    w=$(sed -n 's/.*[[:space:]]workers=\([0-9]*\).*/\1/p' "$tmp/qv.out" | head -n 1); w=${w:-1}
    if [ "$fmt" = text ]; then
      s=$(now); pdftotext -q -enc UTF-8 "$f" "$tmp/ref/out.txt" || true; p=$(ms_since "$s")
      tq=$((tq + q)); tp=$((tp + p))
      printf '%-32s %6s %8d %12d %8s\n' "$(basename "$f")" "$n" "$q" "$p" "$(ratio "$q" "$p")"
      continue
    fi
    ext=png; ppm_flag=-png; mu_ext=png
    if [ "$fmt" = jpeg ]; then ext=jpg; ppm_flag=-jpeg; mu_ext=jpg; fi
    threads=(); [ "$fmt" = png ] && [ "$w" -gt 1 ] && threads=(-B 256 -T "$w")
    s=$(now); mutool draw -q "${threads[@]}" -r "$dpi" -o "$tmp/ref/mu-%d.$mu_ext" "$f" >/dev/null 2>&1 || true
    m=$(ms_since "$s")
    s=$(now); pdftoppm -q -r "$dpi" "$ppm_flag" "$f" "$tmp/ref/ppm" 2>/dev/null || true
    p=$(ms_since "$s")
    tq=$((tq + q)); tm=$((tm + m)); tp=$((tp + p))
    printf '%-32s %6s %7s %8d %10d %11d %8s %8s\n' "$(basename "$f")" "$n" "$w" "$q" "$m" "$p" \
      "$(ratio "$q" "$m")" "$(ratio "$q" "$p")"
  done
  if [ "$fmt" = text ]; then
    printf 'total: qv %d ms, pdftotext %d ms; qv/pdftotext %s\n' "$tq" "$tp" "$(ratio "$tq" "$tp")"
  else
    printf 'total: qv %d ms, mutool %d ms, pdftoppm %d ms; qv/mutool %s, qv/pdftoppm %s\n' \
      "$tq" "$tm" "$tp" "$(ratio "$tq" "$tm")" "$(ratio "$tq" "$tp")"
  fi
done
