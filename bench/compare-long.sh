#!/usr/bin/env bash
# Long documents: the engine's open (the store, the whole-document inspection, fields and
# signatures) and one page rotation with its undo and save (`qv-bench edit --rotate 90 --pages
# first --save`), beside the object layer's own open of the same file (`qv-bench open`), both
# in the same run. One line per file: x_open is open_ms over the store's open (each the fastest
# of three runs), which the engine's open should keep within 1.2; apply, undo and mark should
# each stay within 50 ms.
# readback_ms is the object store's open of the saved file (its cross-reference data checked),
# which should stay within 50 ms. deferred_ms is the open as the window makes it (the page list
# at once, the rest of the inspection from a job), over the same store open in x_deferred. A
# second table times page moves and deletes (`qv-bench edit --move 10` and `--delete half`,
# each saved as an update): apply_ms and the objects the edit stored (at most the pages moved
# and twice the tree's depth for a move), then the store's open of the saved file over that of
# the original in x_reopen (which should stay within 1.2), and the number of subsections of the
# saved file's appended cross-reference section; then `mutool draw` of page 1 of the saved file
# over the original's in x_mutool (within 1.2), and a later one-page rotation of the saved file
# (`qv-bench edit --rotate 90`, its apply_ms) over the same rotation of the original in
# x_rotate (within 1.2). The store's opens and mutool in this table are the fastest of three
# runs; the two rotations are each the median of seven, since a single first rotation after an
# open is mostly first-touch allocation and its fastest run lands by luck on either side. The
# last line gives the worst of each figure over the files.
#
#   bench/compare-long.sh [--bench PATH] [FILE...]   (default: the corpus's long/pgfmanual.pdf)
set -euo pipefail

bench="${QV_BENCH:-build/release/bench/qv-bench}"
if [[ "${1:-}" == "--bench" ]]; then
  bench="$2"
  shift 2
fi
here=$(cd "$(dirname "$0")/.." && pwd)
corpus=${QV_CORPUS_DIR:-$here/../shared/corpus}
files=("$@")
[[ ${#files[@]} -gt 0 ]] || files=("$corpus/long/pgfmanual.pdf")

field() { sed -n "s/.*[[:space:]]$1=\([^[:space:]]*\).*/\1/p" | head -n1; }

ms() {  # milliseconds taken by the command, output discarded
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

# The fastest of three runs: a single start of a short command varies by a third on a loaded
# machine, more than the ratio it feeds is allowed to.
best_ms() {
  local a b c
  a=$(ms "$@"); b=$(ms "$@"); c=$(ms "$@")
  printf '%s\n%s\n%s\n' "$a" "$b" "$c" | sort -n | head -n1
}

# The smallest value of field NAME over three runs of a bench command, for the same reason;
# empty when no run printed it.
best_field() {
  local name=$1 i v
  shift
  for i in 1 2 3; do
    v=$("$@" 2>/dev/null | field "$name" || true)
    [[ -n "$v" ]] && echo "$v"
  done | sort -g | head -n1
}

# The median value of field NAME over seven runs of a bench command; empty when no run printed it.
median_field() {
  local name=$1 i v
  shift
  for i in 1 2 3 4 5 6 7; do
    v=$("$@" 2>/dev/null | field "$name" || true)
    [[ -n "$v" ]] && echo "$v"
  done | sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'
}

# The worst of each ratio over all files, for the summary line that ends the run.
worst() { awk -v a="${1:--}" -v b="${2:--}" 'BEGIN { if (a == "-") print b; else if (b == "-" || a + 0 >= b + 0) print a; else print b }'; }
worst_open=- worst_deferred=- worst_readback=- worst_reopen=- worst_mutool=- worst_rotate=- worst_stored=-

printf '%-24s %6s %9s %8s %7s %11s %10s %9s %8s %8s %8s %12s %8s\n' file pages store_ms open_ms \
  x_open deferred_ms x_deferred apply_ms undo_ms save_ms mark_ms readback_ms rss_kb
for f in "${files[@]}"; do
  edit=$("$bench" edit --rotate 90 --pages first --save "$f" 2>/dev/null || true)
  # Each open is the fastest of three: one open on a loaded machine varies by more than the
  # ratio's margin.
  store_ms=$(best_field ms "$bench" open "$f")
  open_ms=$(best_field open_ms "$bench" edit --rotate 90 --pages first "$f")
  deferred_ms=$(best_field open_ms "$bench" edit --deferred --rotate 90 --pages first "$f")
  ratio() { awk -v a="${1:-0}" -v b="${2:-0}" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
  printf '%-24s %6s %9s %8s %7s %11s %10s %9s %8s %8s %8s %12s %8s\n' "$(basename "$f")" \
    "$(echo "$edit" | field pages)" "$store_ms" "$open_ms" "$(ratio "$open_ms" "$store_ms")" \
    "$deferred_ms" "$(ratio "$deferred_ms" "$store_ms")" \
    "$(echo "$edit" | field apply_ms)" "$(echo "$edit" | field undo_ms)" \
    "$(echo "$edit" | field save_ms)" "$(echo "$edit" | field mark_ms)" \
    "$(echo "$edit" | field readback_ms)" "$(echo "$edit" | field rss_kb)"
  worst_open=$(worst "$worst_open" "$(ratio "$open_ms" "$store_ms")")
  worst_deferred=$(worst "$worst_deferred" "$(ratio "$deferred_ms" "$store_ms")")
  worst_readback=$(worst "$worst_readback" "$(echo "$edit" | field readback_ms)")
done

# The subsections of the cross-reference section that ends the file: the "first count" lines
# of a table, or the pairs of a stream's /Index.
subsections() {
  python3 - "$1" <<'PY'
import re, sys
data = open(sys.argv[1], 'rb').read()
start = int(re.findall(rb'startxref\s+(\d+)', data)[-1])
tail = data[start:]
if tail.startswith(b'xref'):
    body = tail[4:tail.find(b'trailer')]
    print(len(re.findall(rb'^\s*\d+ \d+\s*$', body, re.M)))
else:
    index = re.search(rb'/Index\s*\[([^\]]*)\]', tail[:4096])
    print(len(index.group(1).split()) // 2 if index else 1)
PY
}

printf '\n%-24s %-12s %9s %7s %9s %9s %9s %12s %9s %9s %9s %9s\n' file op apply_ms stored \
  store_ms saved_ms x_reopen subsections mutool_ms x_mutool rotate_ms x_rotate
for f in "${files[@]}"; do
  out=$(mktemp -d)
  store_ms=$(best_field ms "$bench" open "$f")
  mutool_ms=$(best_ms mutool draw -q -o "$out/page.png" "$f" 1)
  rotate_ms=$(median_field apply_ms "$bench" edit --rotate 90 --pages first "$f")
  for op in "--move 10" "--delete half"; do
    # shellcheck disable=SC2086
    edit=$("$bench" edit $op --save --out "$out" "$f" 2>/dev/null || true)
    saved="$out/$(basename "$f")"
    saved_ms=$(best_field ms "$bench" open "$saved")
    saved_mutool=$(best_ms mutool draw -q -o "$out/page.png" "$saved" 1)
    saved_rotate=$(median_field apply_ms "$bench" edit --rotate 90 --pages first "$saved")
    subs=-
    [[ -f "$saved" ]] && subs=$(subsections "$saved")
    ratio() { awk -v a="${1:-0}" -v b="${2:-0}" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
    printf '%-24s %-12s %9s %7s %9s %9s %9s %12s %9s %9s %9s %9s\n' "$(basename "$f")" "${op#--}" \
      "$(echo "$edit" | field apply_ms)" "$(echo "$edit" | field stored)" "$store_ms" \
      "$saved_ms" "$(ratio "$saved_ms" "$store_ms")" \
      "$subs" "$saved_mutool" "$(ratio "$saved_mutool" "$mutool_ms")" \
      "$saved_rotate" "$(ratio "$saved_rotate" "$rotate_ms")"
    worst_reopen=$(worst "$worst_reopen" "$(ratio "$saved_ms" "$store_ms")")
    worst_mutool=$(worst "$worst_mutool" "$(ratio "$saved_mutool" "$mutool_ms")")
    worst_rotate=$(worst "$worst_rotate" "$(ratio "$saved_rotate" "$rotate_ms")")
    [[ "${op}" == "--move 10" ]] && worst_stored=$(worst "$worst_stored" "$(echo "$edit" | field stored)")
  done
  rm -rf "$out"
done

printf '\nsummary over %d files: x_open %s, x_deferred %s, readback_ms %s, move stored %s, x_reopen %s, x_mutool %s, x_rotate %s\n' \
  "${#files[@]}" "$worst_open" "$worst_deferred" "$worst_readback" "$worst_stored" "$worst_reopen" \
  "$worst_mutool" "$worst_rotate"
