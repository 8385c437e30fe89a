#!/usr/bin/env bash
# How long a clean window takes to end after `quorvant-cli ui quit`: RUNS starts of the program
# with a document open and nothing changed, each timed from the quit request to the process's
# end (its exit status read by this shell). Median and worst in milliseconds, and how many runs
# ended within 500 ms.
#
#   bench/quit.sh [FILE]             (default: the corpus's pdfjs/tracemonkey.pdf)
#   QV_BUILD=path/to/build           (default: build/release)
#   RUNS=N                           (default: 20)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${QV_BUILD:-$here/build/release}
corpus=${QV_CORPUS_DIR:-$here/../shared/corpus}
file=${1:-$corpus/pdfjs/tracemonkey.pdf}
runs=${RUNS:-20}
qv=$build/apps/quorvant/quorvant
cli=$build/apps/quorvant-cli/quorvant-cli
work=$(mktemp -d)
chmod 700 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3> "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 2>/dev/null &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/displayfd" ] && break; sleep 0.1; done
export DISPLAY=:$(head -1 "$work/displayfd")
export ASAN_OPTIONS=detect_leaks=0

now_ms() { date +%s%3N; }
times=()
for run in $(seq "$runs"); do
  export HOME=$work/home-$run XDG_DATA_HOME=$work/home-$run/data
  mkdir -p "$HOME"
  control=$work/control-$run.json
  "$qv" --control "$control" "$file" > "$work/out-$run" 2> "$work/err-$run" &
  qv_pid=$!
  # Until the page has been drawn and every render it asked for has arrived.
  for _ in $(seq 600); do
    "$cli" ui --control "$control" state 2> /dev/null | python3 -c '
import json, sys
a = json.load(sys.stdin)["active"]
ok = a and a["pages_on_screen"] and a["raster_memory"]["pending_requests"] == 0
sys.exit(0 if ok else 1)' 2> /dev/null && break
    sleep 0.1
  done
  sleep 0.5
  start=$(now_ms)
  "$cli" ui --control "$control" quit > /dev/null
  wait "$qv_pid"
  times+=($(( $(now_ms) - start )))
done

printf '%s\n' "${times[@]}" | sort -n | awk -v runs="$runs" '{ v[NR] = $1; if ($1 <= 500) ok++ }
  END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "quit\tn=%d\tmedian_ms=%.0f\tworst_ms=%.0f\twithin_500ms=%d/%d\n", NR, m, v[NR], ok, runs }'
