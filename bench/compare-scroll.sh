#!/usr/bin/env bash
# The page column scrolled at a speed and zoom, beside mutool drawing the page where it stopped
# at 384 pixels per inch (400 %): painting per frame, the largest upload of a frame, frames with
# a blank page, and the time until the view is sharp against mutool's time for that page.
#
#   bench/compare-scroll.sh [--speed PT_PER_S] [--zooms "100 400"] FILE...
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
qv="${QV_BENCH:-$root/build/release/bench/qv-bench}"
speed=4000
zooms="100 400"
while [ $# -gt 0 ]; do
  case "$1" in
    --speed) speed="$2"; shift 2 ;;
    --zooms) zooms="$2"; shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--speed PT_PER_S] [--zooms \"100 400\"] FILE..." >&2; exit 2; }
now() { date +%s%N; }
field() { echo "$2" | sed -n "s/.*[[:space:]]$1=\([0-9-]*\).*/\1/p"; }
printf '%-26s %5s %6s %13s %13s %17s %13s %9s %10s\n' file zoom page paint_med_us paint_p99_us \
  upload_max_bytes blank_frames sharp_ms mutool_ms
for f in "$@"; do
  for z in $zooms; do
    # Read the whole output before taking its first line: cutting the pipe early kills qv-bench with SIGPIPE, and under
    # pipefail that ended the script silently after its header.
    out=$("$qv" scroll --timeout 300 --zoom "$z" --speed "$speed" "$f") || true
    line=${out%%$'\n'*}
    page=$(field page "$line")
    m="?"
    if [ -n "$page" ] && [ "$page" -gt 0 ]; then
      s=$(now); mutool draw -q -r 384 -o /dev/null -F pam "$f" "$page" >/dev/null 2>&1 || true
      m=$(( ($(now)-s)/1000000 ))
    fi
    printf '%-26s %5s %6s %13s %13s %17s %13s %9s %10s\n' "$(basename "$f")" "$z" "${page:-?}" \
      "$(field paint_med_us "$line")" "$(field paint_p99_us "$line")" \
      "$(field upload_max_bytes "$line")" "$(field blank_frames "$line")" \
      "$(field sharp_ms "$line")" "$m"
  done
done
