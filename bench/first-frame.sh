#!/usr/bin/env bash
# Time from starting quorvant to its first drawn frame, under Xvfb: each run starts the program
# with an empty settings folder, waits for its "first frame drawn" debug line and ends it with
# SIGTERM. Prints one line per run and the median. With a file, each run opens it (before the
# first frame, as the command line's files are).
#   bench/first-frame.sh [path/to/quorvant] [runs] [file.pdf]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
exe="${1:-$root/build/release/apps/quorvant/quorvant}"
runs="${2:-10}"
file=("${@:3:1}")
work="$(mktemp -d)"
trap 'kill "$xpid" 2>/dev/null || true; rm -rf "$work"' EXIT

Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 2>/dev/null 3>"$work/display" &
xpid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
display=":$(head -n1 "$work/display")"

times=()
for i in $(seq "$runs"); do
  rm -rf "$work/data" && mkdir -p "$work/data"
  start=$(date +%s%N)
  DISPLAY="$display" XDG_DATA_HOME="$work/data" QUORVANT_LOG="quorvant=debug" \
    "$exe" "${file[@]}" 2>"$work/err" >/dev/null &
  pid=$!
  until grep -q "first frame drawn" "$work/err" 2>/dev/null; do
    if ! kill -0 "$pid" 2>/dev/null; then echo "quorvant ended early:" >&2; cat "$work/err" >&2; exit 1; fi
    sleep 0.002
  done
  end=$(date +%s%N)
  kill -TERM "$pid"; wait "$pid" || true
  ms=$(( (end - start) / 1000000 ))
  times+=("$ms")
  echo "run $i: ${ms} ms"
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "median: ${sorted[$(( ${#sorted[@]} / 2 ))]} ms to the first frame over $runs runs"
