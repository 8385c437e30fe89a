#!/usr/bin/env bash
# Combining, extracting and splitting side by side with qpdf: `qv-bench combine` against
# `qpdf --empty --pages … -- out.pdf`, `qv-bench extract` against `qpdf FILE --pages . R -- out.pdf`
# and `qv-bench split` against `qpdf --split-pages=N`. Times are whole runs; sizes are the
# output bytes (all parts together for a split) and their ratio to qpdf's. The Split command
# as the window runs it (`qv-bench split-workflow`: the document job, the naming and the parts
# written into a folder, frames stepped throughout) is timed on the last file against the same
# qpdf split; its line adds the longest frame while it ran.
#
#   bench/compare-organize.sh [FILE...]   (default: perf/pdf-spec-1-100.pdf,
#                                          perf/abuild-manual-1-100.pdf, pdfjs/freeculture.pdf
#                                          and a generated 2,000-page file)
#   QV_BENCH=path/to/qv-bench             (default: build/release/bench/qv-bench)
#   PAGES=R (default 3,1,2)   EVERY=N (default 50)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bench=${QV_BENCH:-$here/build/release/bench/qv-bench}
corpus=${QV_CORPUS_DIR:-$here/../shared/corpus}
pages=${PAGES:-3,1,2}
every=${EVERY:-50}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ $# -eq 0 ]; then
  files=("$corpus/perf/pdf-spec-1-100.pdf" "$corpus/perf/abuild-manual-1-100.pdf"
         "$corpus/pdfjs/freeculture.pdf")
  # 2,000 pages: twenty copies of the first 100 pages of the PDF reference.
  copies=()
  for _ in $(seq 20); do copies+=("$corpus/perf/pdf-spec-1-100.pdf"); done
  qpdf --empty --pages "${copies[@]}" -- "$work/gen-2000.pdf"
  files+=("$work/gen-2000.pdf")
else
  files=("$@")
fi

ms_of() { local t0=$1 t1=$2; echo $(( (t1 - t0) / 1000000 )); }
field() { sed -n "s/.*[[:space:]]$1=\([0-9.]*\).*/\1/p" <<<"$2" | head -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

printf 'op\tfile\tqv_ms\tqpdf_ms\tqv_bytes\tqpdf_bytes\tbytes_ratio\n'
for f in "${files[@]}"; do
  name=$(basename "$f")
  line=$("$bench" extract --pages "$pages" "$f" 2>&1 | grep ' ms=' | head -1) || true
  t0=$(date +%s%N); qpdf "$f" --pages . "$pages" -- "$work/x.pdf" 2>/dev/null || true; t1=$(date +%s%N)
  qb=$(stat -c %s "$work/x.pdf" 2>/dev/null || echo 0)
  printf 'extract\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$(field ms "$line")" "$(ms_of "$t0" "$t1")" \
    "$(field out_bytes "$line")" "$qb" "$(ratio "$(field out_bytes "$line")" "$qb")"

  line=$("$bench" split --every "$every" "$f" 2>&1 | grep ' ms=' | head -1) || true
  rm -f "$work"/s-*.pdf
  t0=$(date +%s%N); qpdf --split-pages="$every" "$f" "$work/s-%d.pdf" 2>/dev/null || true; t1=$(date +%s%N)
  qb=$(cat "$work"/s-*.pdf 2>/dev/null | wc -c)
  printf 'split\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$(field ms "$line")" "$(ms_of "$t0" "$t1")" \
    "$(field out_bytes "$line")" "$qb" "$(ratio "$(field out_bytes "$line")" "$qb")"
done

last=${files[${#files[@]}-1]}
line=$("$bench" split-workflow --every "$every" "$last" 2>&1 | grep 'longest_frame_ms=' | head -1) || true
rm -f "$work"/s-*.pdf
t0=$(date +%s%N); qpdf --split-pages="$every" "$last" "$work/s-%d.pdf" 2>/dev/null || true; t1=$(date +%s%N)
qb=$(cat "$work"/s-*.pdf 2>/dev/null | wc -c)
printf 'split-workflow\t%s\t%s\t%s\t%s\t%s\t%s\tlongest_frame_ms=%s\n' "$(basename "$last")" \
  "$(field ms "$line")" "$(ms_of "$t0" "$t1")" "$(field out_bytes "$line")" "$qb" \
  "$(ratio "$(field out_bytes "$line")" "$qb")" "$(field longest_frame_ms "$line")"

line=$("$bench" combine "${files[@]}" 2>&1 | grep ' ms=' | head -1) || true
t0=$(date +%s%N); qpdf --empty --pages "${files[@]}" -- "$work/c.pdf" 2>/dev/null || true; t1=$(date +%s%N)
qb=$(stat -c %s "$work/c.pdf" 2>/dev/null || echo 0)
printf 'combine\tall\t%s\t%s\t%s\t%s\t%s\n' "$(field ms "$line")" "$(ms_of "$t0" "$t1")" \
  "$(field out_bytes "$line")" "$qb" "$(ratio "$(field out_bytes "$line")" "$qb")"
