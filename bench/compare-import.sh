#!/usr/bin/env bash
# Inserting every page of one file into another, side by side: `qv-bench import` (open both,
# import with the resource merge, rewrite the whole file in memory) against
# `qpdf FILE --pages FILE SOURCE -- out.pdf` (qpdf's whole run, writing the file). Pairs: the
# PDF reference's first 100 pages into the abuild manual, freeculture into itself, and a
# generated 2,000-page document into the PDF reference. Output sizes side by side (ours as
# written in memory by the full rewrite with object streams; qpdf keeps the object streams of
# the file it writes into).
#
#   bench/compare-import.sh              QV_BENCH=path/to/qv-bench (default: the release build)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bench=${QV_BENCH:-$here/build/release/bench/qv-bench}
corpus=${QV_CORPUS_DIR:-$here/../shared/corpus}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pages=()
for _ in $(seq 20); do pages+=("$corpus/perf/abuild-manual-1-100.pdf" 1-z); done
qpdf --empty --pages "${pages[@]}" -- "$work/2000-pages.pdf"

pairs=(
  "$corpus/perf/abuild-manual-1-100.pdf" "$corpus/perf/pdf-spec-1-100.pdf"
  "$corpus/pdfjs/freeculture.pdf" "$corpus/pdfjs/freeculture.pdf"
  "$corpus/perf/pdf-spec-1-100.pdf" "$work/2000-pages.pdf"
)

printf 'into\tsource\tpages\tqv_ms\timport_ms\tdedupe_ms\tsave_ms\tqv_bytes\tqpdf_ms\tqpdf_bytes\n'
for ((i = 0; i < ${#pairs[@]}; i += 2)); do
  into=${pairs[i]} source=${pairs[i + 1]}
  line=$("$bench" import --source "$source" "$into" 2>/dev/null | head -1) || true
  field() { sed -n "s/.*[[:space:]]$1=\([0-9.]*\).*/\1/p" <<<"$line"; }
  t0=$(date +%s%N)
  qpdf "$into" --pages "$into" "$source" -- "$work/out.pdf" >/dev/null 2>&1 || true
  t1=$(date +%s%N)
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%d\t%s\n' "$(basename "$into")" "$(basename "$source")" \
    "$(field pages)" "$(field ms)" "$(field import_ms)" "$(field dedupe_ms)" "$(field save_ms)" \
    "$(field bytes)" $(((t1 - t0) / 1000000)) "$(stat -c %s "$work/out.pdf" 2>/dev/null || echo 0)"
done
