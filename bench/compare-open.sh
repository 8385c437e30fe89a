#!/usr/bin/env bash
# Opening side by side: `qv-bench open` against `qpdf --check` and `mutool show FILE trailer`,
# each run once per file in the same run; prints the times and the ratios.
#
#   bench/compare-open.sh [--bench PATH] [--generated] FILE...
#
# --generated adds four files made here: a 2,000-page document (qpdf --empty --pages), a large
# file with every object at top level (121,630 objects), a copy of it whose every offset is
# shifted by bytes inserted after the header, which must open in time linear in its size, and
# a file of 400,000 objects without cross-reference data or startxref, half of them in object
# streams (bench/make-no-xref.py), which must be rebuilt in time linear in its size.
set -euo pipefail

bench="${QV_BENCH:-build/release/bench/qv-bench}"
if [[ "${1:-}" == "--bench" ]]; then
  bench="$2"
  shift 2
fi
files=()
if [[ "${1:-}" == "--generated" ]]; then
  shift
  here=$(cd "$(dirname "$0")/.." && pwd)
  corpus=${QV_CORPUS_DIR:-$here/../shared/corpus}
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  src="$corpus/perf/abuild-manual-1-100.pdf"
  pages=()
  for _ in $(seq 20); do pages+=("$src" 1-z); done
  qpdf --empty --pages "${pages[@]}" -- "$work/2000-pages.pdf"
  # Every object at top level, then every offset shifted by 64 bytes.
  qpdf --object-streams=disable "$corpus/perf/pdf-spec-1-100.pdf" "$work/plain.pdf"
  { head -c 9 "$work/plain.pdf"; printf '%%%063d\n' 0 | head -c 64; tail -c +10 "$work/plain.pdf"; } \
    > "$work/shifted-offsets.pdf"
  python3 "$here/bench/make-no-xref.py" "$work/no-xref-400k.pdf" 400000
  files+=("$work/2000-pages.pdf" "$work/plain.pdf" "$work/shifted-offsets.pdf"
          "$work/no-xref-400k.pdf")
fi
files+=("$@")
[[ ${#files[@]} -gt 0 ]] || { echo "usage: $0 [--bench PATH] [--generated] FILE..." >&2; exit 2; }

ms() {  # milliseconds taken by the command, output discarded
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

printf '%-44s %9s %9s %9s %8s %8s\n' file ours_ms qpdf_ms mutool_ms x_qpdf x_mutool
for f in "${files[@]}"; do
  ours=$(ms "$bench" open "$f")
  qpdf_t=$(ms qpdf --check "$f")
  mutool_t=$(ms mutool show "$f" trailer)
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) b = 1; printf "%.2f", a / b }'; }
  printf '%-44s %9d %9d %9d %8s %8s\n' "$(basename "$f")" "$ours" "$qpdf_t" "$mutool_t" \
    "$(ratio "$ours" "$qpdf_t")" "$(ratio "$ours" "$mutool_t")"
done
