#!/usr/bin/env bash
# Launch to first page, beside the mupdf X11 viewer: under Xvfb (1280 × 800, Mesa's software
# renderer), each program is started on each file RUNS times (5) and timed from the start of its
# process to the first screenshot from which on the screen shows the page as it finally stands
# (bench/first_page: qv-first-page watch). Prints the median of each, their ratio, and first what
# a window with a GL context costs alone on this driver (qv-first-page gl).
#
#   bench/compare-first-page.sh [--runs N] [--against QUORVANT] [FILE...]
#     (default files: long/pgfmanual.pdf, perf/pdf-spec-1-100.pdf and three small corpus files)
#   --against times another quorvant build (another branch's) in the same runs, started in turn
#   with this one, so that both meet the same load: its median and its ratio to this build's.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QV_BUILD:-$root/build/release}"
qv="${QV_EXE:-$build/apps/quorvant/quorvant}"
watch="${QV_FIRST_PAGE:-$build/bench/qv-first-page}"
corpus="${QV_CORPUS_DIR:-$root/../shared/corpus}"
runs=5
against=""
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --against) against="$2"; shift 2 ;;
    *) break ;;
  esac
done
if [ -n "$against" ] && [ ! -x "$against" ]; then echo "--against $against: no such program" >&2; exit 1; fi
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  files=("$corpus/long/pgfmanual.pdf" "$corpus/perf/pdf-spec-1-100.pdf"
         "$corpus/pdfjs/Test-plusminus.pdf" "$corpus/pdfjs/annotation-line.pdf"
         "$corpus/pdfjs/tracemonkey.pdf")
fi
command -v mupdf >/dev/null || { echo "mupdf (the X11 viewer) is missing: run scripts/setup" >&2; exit 1; }

work="$(mktemp -d)"
trap 'kill "$xpid" 2>/dev/null || true; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 2>/dev/null 3>"$work/display" &
xpid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
export LIBGL_ALWAYS_SOFTWARE=1

median() { sort -n | awk '{a[NR]=$1} END {if (NR==0) print "?"; else print a[int((NR+1)/2)]}'; }

gl=()
for i in $(seq "$runs"); do gl+=("$("$watch" gl | sed -n 's/.*total_ms=\([0-9.]*\).*/\1/p')"); done
echo "GL context alone (SDL video start, window, context, first frame): median $(printf '%s\n' "${gl[@]}" | median) ms over $runs runs"
"$watch" gl | sed 's/^/  last run: /'

# One timed start: prints the milliseconds to the first page, or "?".
time_one() {
  local out
  out=$("$watch" watch --timeout 60 --stable 2 -- "$@" 2>/dev/null) || true
  echo "$out" | sed -n 's/.*first_ms=\([0-9?]*\).*/\1/p'
}

# a / b to two places, or "?".
ratio() {
  if [ "$1" != "?" ] && [ "$2" != "?" ] && [ "$2" -gt 0 ]; then
    awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'
  else
    echo "?"
  fi
}

if [ -n "$against" ]; then
  printf '%-26s %10s %10s %7s %10s %7s\n' file quorvant_ms mupdf_ms ratio against_ms vs_ours
else
  printf '%-26s %10s %10s %7s\n' file quorvant_ms mupdf_ms ratio
fi
for f in "${files[@]}"; do
  ours=() theirs=() others=()
  for i in $(seq "$runs"); do
    rm -rf "$work/data" && mkdir -p "$work/data"
    ours+=("$(XDG_DATA_HOME="$work/data" time_one "$qv" "$f")")
    theirs+=("$(time_one mupdf "$f")")
    if [ -n "$against" ]; then
      rm -rf "$work/data" && mkdir -p "$work/data"
      others+=("$(XDG_DATA_HOME="$work/data" time_one "$against" "$f")")
    fi
  done
  a=$(printf '%s\n' "${ours[@]}" | grep -v '?' | median)
  b=$(printf '%s\n' "${theirs[@]}" | grep -v '?' | median)
  if [ -n "$against" ]; then
    c=$(printf '%s\n' "${others[@]}" | grep -v '?' | median)
    printf '%-26s %10s %10s %7s %10s %7s\n' "$(basename "$f")" "$a" "$b" "$(ratio "$a" "$b")" "$c" "$(ratio "$c" "$a")"
  else
    printf '%-26s %10s %10s %7s\n' "$(basename "$f")" "$a" "$b" "$(ratio "$a" "$b")"
  fi
done
