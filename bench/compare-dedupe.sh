#!/usr/bin/env bash
# Merging equal resources side by side with `mutool clean -gggg`, which also merges duplicate
# objects (of every kind, not only resources) on its way to a full rewrite. One run of each per
# file: qv-bench dedupe opens the file and merges over all objects without saving; mutool's time
# is its whole clean. Merged counts: ours as reported, mutool's as the objects it keeps after
# -g less those it keeps after -gggg.
#
#   bench/compare-dedupe.sh [FILE...]   (default: two copies each of tracemonkey and the first
#                                        100 pages of the PDF reference joined by qpdf, then
#                                        every file of the corpus's perf folder)
#   QV_BENCH=path/to/qv-bench           (default: build/release/bench/qv-bench)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bench=${QV_BENCH:-$here/build/release/bench/qv-bench}
corpus=${QV_CORPUS_DIR:-$here/../shared/corpus}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ $# -eq 0 ]; then
  files=()
  for rel in pdfjs/tracemonkey.pdf perf/pdf-spec-1-100.pdf; do
    name=$(basename "$rel" .pdf)
    cp "$corpus/$rel" "$work/a.pdf"
    cp "$corpus/$rel" "$work/b.pdf"
    qpdf --empty --pages "$work/a.pdf" "$work/b.pdf" -- "$work/$name-twice.pdf"
    rm -f "$work/a.pdf" "$work/b.pdf"
    files+=("$work/$name-twice.pdf")
  done
  mapfile -t -O "${#files[@]}" files < <(find "$corpus/perf" -name '*.pdf' -type f | sort)
else
  files=("$@")
fi

objects() { # objects in a file mutool wrote uncompressed; 0 when it wrote none
  local n
  n=$(grep -a -c -E '^[0-9]+ 0 obj' "$1" 2>/dev/null) || true
  echo "${n:-0}"
}

total_qv=0 total_mu=0
printf 'file\tqv_ms\tqv_merged\tqv_passes\tmutool_ms\tmutool_merged\n'
for f in "${files[@]}"; do
  rm -f "$work/g4.pdf" "$work/g1.pdf" "$work/g4d.pdf"
  line=$("$bench" dedupe "$f" 2>/dev/null | head -1) || true
  qv=$(sed -n 's/.* ms=\([0-9.]*\).*/\1/p' <<<"$line")
  merged=$(sed -n 's/.* merged=\([0-9]*\).*/\1/p' <<<"$line")
  passes=$(sed -n 's/.* passes=\([0-9]*\).*/\1/p' <<<"$line")
  t0=$(date +%s%N)
  mutool clean -gggg "$f" "$work/g4.pdf" >/dev/null 2>&1 || true
  t1=$(date +%s%N)
  mu=$(( (t1 - t0) / 1000000 ))
  mutool clean -d -g "$f" "$work/g1.pdf" >/dev/null 2>&1 || true
  mutool clean -d -gggg "$f" "$work/g4d.pdf" >/dev/null 2>&1 || true
  mu_merged=$(( $(objects "$work/g1.pdf") - $(objects "$work/g4d.pdf") ))
  total_qv=$(awk -v a="$total_qv" -v b="${qv:-0}" 'BEGIN { print a + b }')
  total_mu=$((total_mu + mu))
  printf '%s\t%s\t%s\t%s\t%d\t%d\n' "$(basename "$f")" "${qv:-error}" "${merged:-?}" \
    "${passes:-?}" "$mu" "$mu_merged"
done
awk -v a="$total_qv" -v b="$total_mu" 'BEGIN {
  printf "total\tqv=%.0fms mutool=%dms\tqv/mutool=%.2f\n", a, b, (b ? a / b : 0) }'
