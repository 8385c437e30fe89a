#!/usr/bin/env bash
# Writing a generated 100 MB file through `qv-bench write-atomic IN OUT` (temporary file, flush,
# rename, folder flush) side by side with `dd if=IN of=OUT bs=4M conv=fsync`, in one run; the
# target is a ratio within 1.2.
#
#   bench/compare-write-atomic.sh [FOLDER]   (where OUT is written; default: a new folder in /tmp)
#   QV_BENCH=path/to/qv-bench                (default: build/release/bench/qv-bench)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bench=${QV_BENCH:-$here/build/release/bench/qv-bench}
work=$(mktemp -d "${1:-/tmp}/qv-write-atomic-XXXXXX")
trap 'rm -rf "$work"' EXIT

in="$work/in.bin"
head -c $((100 * 1024 * 1024)) /dev/urandom >"$in"

ms() { # elapsed milliseconds of a command, its output discarded
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000000 ))
}

# The input is read once first so that neither side pays for bringing it into the page cache.
cat "$in" >/dev/null
# Both write over an existing file, as a save does.
cp "$in" "$work/qv.out"
cp "$in" "$work/dd.out"
sync

echo "qv-bench: $("$bench" write-atomic "$in" "$work/qv.out" | cut -f3)"
qv=$(ms "$bench" write-atomic "$in" "$work/qv.out")
dd=$(ms dd if="$in" of="$work/dd.out" bs=4M conv=fsync)
cmp -s "$in" "$work/qv.out" || { echo "qv-bench wrote different bytes" >&2; exit 1; }
awk -v a="$qv" -v b="$dd" 'BEGIN {
  printf "write-atomic=%dms dd=%dms\tratio=%.2f (target <= 1.20)\n", a, b, (b ? a / b : 0) }'
