#!/usr/bin/env bash
# Opening side by side: `qv-bench open` against `qpdf --check` and `mutool show FILE trailer`,
# each run once per file in the same run; prints the times and the ratios.
#
#   bench/compare-open.sh [--bench PATH] FILE...
set -euo pipefail

bench="${QV_BENCH:-build/release/bench/qv-bench}"
if [[ "${1:-}" == "--bench" ]]; then
  bench="$2"
  shift 2
fi
[[ $# -gt 0 ]] || { echo "usage: $0 [--bench PATH] FILE..." >&2; exit 2; }

ms() {  # milliseconds taken by the command, output discarded
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

printf '%-44s %9s %9s %9s %8s %8s\n' file ours_ms qpdf_ms mutool_ms x_qpdf x_mutool
for f in "$@"; do
  ours=$(ms "$bench" open "$f")
  qpdf_t=$(ms qpdf --check "$f")
  mutool_t=$(ms mutool show "$f" trailer)
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) b = 1; printf "%.2f", a / b }'; }
  printf '%-44s %9d %9d %9d %8s %8s\n' "$(basename "$f")" "$ours" "$qpdf_t" "$mutool_t" \
    "$(ratio "$ours" "$qpdf_t")" "$(ratio "$ours" "$mutool_t")"
done
