#!/usr/bin/env bash
# Opening for editing and one rotation, side by side: `qv-bench edit` (prepare and adopt, one
# page rotation through apply with its refresh, one undo) against `mutool pages` and
# `qpdf --show-npages`, on the given files plus a generated 2,000-page document. Then the
# whole road of a saved rotation (`qv-bench edit --save`: open, rotate, save, read-back check,
# write, rebase, reopen) against `qpdf --rotate=+90:1 IN OUT`; road_ms sums the steps.
#
#   bench/compare-edit.sh [--bench PATH] FILE...
set -euo pipefail

bench="${QV_BENCH:-build/release/bench/qv-bench}"
if [[ "${1:-}" == "--bench" ]]; then
  bench="$2"
  shift 2
fi
here=$(cd "$(dirname "$0")/.." && pwd)
corpus=${QV_CORPUS_DIR:-$here/../shared/corpus}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pages=()
for _ in $(seq 20); do pages+=("$corpus/perf/abuild-manual-1-100.pdf" 1-z); done
qpdf --empty --pages "${pages[@]}" -- "$work/2000-pages.pdf"
files=("$@" "$work/2000-pages.pdf")

ms() {  # milliseconds taken by the command, output discarded
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

field() { sed -n "s/.*[[:space:]]$1=\([^[:space:]]*\).*/\1/p" | head -n1; }

printf '%-28s %6s %8s %9s %9s %9s %9s\n' file pages open_ms apply1_ms applyN_ms qpdf_ms mutool_ms
for f in "${files[@]}"; do
  one=$("$bench" edit --pages first "$f" 2>/dev/null || true)
  all=$("$bench" edit --pages all "$f" 2>/dev/null || true)
  printf '%-28s %6s %8s %9s %9s %9s %9s\n' "$(basename "$f")" \
    "$(echo "$one" | field pages)" "$(echo "$one" | field open_ms)" \
    "$(echo "$one" | field apply_ms)" "$(echo "$all" | field apply_ms)" \
    "$(ms qpdf --show-npages "$f")" "$(ms mutool pages "$f")"
done

echo
printf '%-28s %8s %8s %8s %8s %11s %8s %9s %8s %8s\n' file road_ms save_ms check_ms mark_ms readback_ms bytes appended verified qpdf_ms
for f in "${files[@]}"; do
  line=$("$bench" edit --save --out "$work" "$f" 2>/dev/null || true)
  road=$(echo "$line" | head -n1 | awk '{
    for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
    printf "%.1f", v["open_ms"] + v["apply_ms"] + v["save_ms"] + v["check_ms"] + v["mark_ms"] + v["readback_ms"] }')
  printf '%-28s %8s %8s %8s %8s %11s %8s %9s %8s %8s\n' "$(basename "$f")" "$road" \
    "$(echo "$line" | field save_ms)" "$(echo "$line" | field check_ms)" \
    "$(echo "$line" | field mark_ms)" "$(echo "$line" | field readback_ms)" \
    "$(echo "$line" | field bytes)" "$(echo "$line" | field appended)" \
    "$(echo "$line" | field verified)" "$(ms qpdf --rotate=+90:1 "$f" "$work/qpdf-out.pdf")"
done
