#!/usr/bin/env bash
# Makes print files of the same documents with qv-bench print and with the nearest peers, and
# prints the time ratios:
#   size    one page per sheet, beside qpdf --empty --pages FILE 1-z -- out.pdf (a page copy)
#   poster  three tiles by three, beside mutool poster -x 3 -y 3
#   image   every page as a 150 dpi picture, beside mutool draw -r 150 writing PNGs
# The 2-up and booklet layouts are timed alone (no peer makes them).
#
#   bench/compare-print.sh [FILE...]      (default: the files of ../shared/corpus/perf)
#
# Uses build/release/bench/qv-bench (build it with the release preset first), or $QV_BENCH.
# All times are wall times of whole processes (start-up and file reading included).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
qv="${QV_BENCH:-$root/build/release/bench/qv-bench}"
if [ $# -eq 0 ]; then set -- "$root"/../shared/corpus/perf/*.pdf; fi
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
now() { date +%s%N; }
ms_since() { echo $(( ($(now) - $1) / 1000000 )); }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / (b > 0 ? b : 1) }'; }
field() { sed -n "s/.*[[:space:]]$1=\([0-9]*\).*/\1/p" "$2" | head -n 1; }

printf '%-28s %-8s %7s %9s %8s %8s %8s\n' file layout sheets bytes qv_ms peer_ms qv/peer
for f in "$@"; do
  name=$(basename "$f")
  for layout in size 2up booklet poster image; do
    rm -rf "$tmp"/*
    args=(--layout "$layout")
    [ "$layout" = image ] && args=(--layout size --image 150)
    s=$(now); "$qv" print "${args[@]}" --out "$tmp/qv.pdf" "$f" >"$tmp/qv.out" 2>&1 || true
    q=$(ms_since "$s")
    n=$(field sheets "$tmp/qv.out"); b=$(field bytes "$tmp/qv.out")
    p=""
    case "$layout" in
      size) s=$(now); qpdf --empty --pages "$f" 1-z -- "$tmp/peer.pdf" >/dev/null 2>&1 || true
            p=$(ms_since "$s") ;;
      poster) s=$(now); mutool poster -x 3 -y 3 "$f" "$tmp/peer.pdf" >/dev/null 2>&1 || true
              p=$(ms_since "$s") ;;
      image) mkdir -p "$tmp/png"
             s=$(now); mutool draw -q -r 150 -o "$tmp/png/p-%d.png" "$f" >/dev/null 2>&1 || true
             p=$(ms_since "$s") ;;
    esac
    if [ -n "$p" ]; then
      printf '%-28s %-8s %7s %9s %8d %8d %8s\n' "$name" "$layout" "${n:-?}" "${b:-?}" "$q" "$p" \
        "$(ratio "$q" "$p")"
    else
      printf '%-28s %-8s %7s %9s %8d %8s %8s\n' "$name" "$layout" "${n:-?}" "${b:-?}" "$q" - -
    fi
  done
done
