#!/usr/bin/env bash
# Long documents: the engine's open (the store, the whole-document inspection, fields and
# signatures) and one page rotation with its undo and save (`qv-bench edit --rotate 90 --pages
# first --save`), beside the object layer's own open of the same file (`qv-bench open`), both
# in the same run. One line per file: x_open is open_ms over the store's open, which the
# engine's open should keep within 1.5; apply, undo and mark should each stay within 50 ms.
# readback_ms is a fresh engine open of the saved file.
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

printf '%-24s %6s %9s %8s %7s %9s %8s %8s %8s %12s %8s\n' file pages store_ms open_ms x_open \
  apply_ms undo_ms save_ms mark_ms readback_ms rss_kb
for f in "${files[@]}"; do
  store=$("$bench" open "$f" 2>/dev/null || true)
  edit=$("$bench" edit --rotate 90 --pages first --save "$f" 2>/dev/null || true)
  store_ms=$(echo "$store" | field ms)
  open_ms=$(echo "$edit" | field open_ms)
  printf '%-24s %6s %9s %8s %7s %9s %8s %8s %8s %12s %8s\n' "$(basename "$f")" \
    "$(echo "$edit" | field pages)" "$store_ms" "$open_ms" \
    "$(awk -v a="${open_ms:-0}" -v b="${store_ms:-0}" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')" \
    "$(echo "$edit" | field apply_ms)" "$(echo "$edit" | field undo_ms)" \
    "$(echo "$edit" | field save_ms)" "$(echo "$edit" | field mark_ms)" \
    "$(echo "$edit" | field readback_ms)" "$(echo "$edit" | field rss_kb)"
done
