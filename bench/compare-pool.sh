#!/usr/bin/env bash
# Pages per second through the render pool with N workers, against one worker and against
# mutool draw with N threads, in one run. With --warm-pool both pool figures are of the pages
# after the opening ones, through a pool that drew those first (as the window's pool is when the
# user scrolls), as qv-bench's ms= gives them; mutool's stays the time of a whole run.
#
#   bench/compare-pool.sh [--dpi D] [--threads N] [--warm-pool] FILE...
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
qv="${QV_BENCH:-$root/build/release/bench/qv-bench}"
dpi=150
warm=()
threads=$(( $(nproc) > 1 ? $(nproc) - 1 : 1 ))
while [ $# -gt 0 ]; do
  case "$1" in
    --dpi) dpi="$2"; shift 2 ;;
    --threads) threads="$2"; shift 2 ;;
    --warm-pool) warm=(--warm-pool); shift ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--dpi D] [--threads N] [--warm-pool] FILE..." >&2; exit 2; }
now() { date +%s%N; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / (b > 0 ? b : 1) }'; }
printf '%-32s %6s %12s %12s %12s %10s %10s\n' file pages "pool_ms(N)" "pool_ms(1)" "mutool_ms(N)" "N/1" "N/mutool"
for f in "$@"; do
  s=$(now); line=$("$qv" pool --dpi "$dpi" --threads "$threads" "${warm[@]}" "$f"); a=$(( ($(now)-s)/1000000 ))
  pages=$(echo "$line" | sed -n 's/.*\tok\tpages=\([0-9]*\).*/\1/p')
  s=$(now); one=$("$qv" pool --dpi "$dpi" --threads 1 "${warm[@]}" "$f"); b=$(( ($(now)-s)/1000000 ))
  if [ ${#warm[@]} -gt 0 ]; then
    a=$(echo "$line" | sed -n 's/.*\tok\t.* ms=\([0-9]*\).*/\1/p')
    b=$(echo "$one" | sed -n 's/.*\tok\t.* ms=\([0-9]*\).*/\1/p')
  fi
  s=$(now); mutool draw -q -T "$threads" -B 512 -r "$dpi" -o /dev/null -F pam "$f" >/dev/null 2>&1 || true; m=$(( ($(now)-s)/1000000 ))
  printf '%-32s %6s %12s %12s %12s %10s %10s\n' "$(basename "$f")" "${pages:-?}" "$a" "$b" "$m" \
    "$(ratio "$a" "$b")" "$(ratio "$a" "$m")"
done
