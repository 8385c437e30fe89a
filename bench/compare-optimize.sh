#!/usr/bin/env bash
# Reducing file size side by side, one run of each per file: ours (the engine's optimize job with
# the Standard preset, through qv-bench optimize), `qpdf --object-streams=generate
# --compress-streams=y`, `mutool clean -gggz` and Ghostscript's pdfwrite with /ebook. Each run has
# 120 s; one that takes longer prints "timed out". For every output: its size, the wall time and
# the worst page's normalised mean absolute error against the input (mutool draw at 72 dpi,
# ImageMagick's compare).
#
#   bench/compare-optimize.sh [FILE...]   (default: the files the optimizer is measured on)
#   QV_BENCH=path/to/qv-bench             (default: build/release/bench/qv-bench)
set -uo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bench=${QV_BENCH:-$here/build/release/bench/qv-bench}
corpus=${QV_CORPUS_DIR:-$here/../shared/corpus}
limit=120
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ $# -eq 0 ]; then
  files=()
  for rel in pdfjs/tracemonkey_with_editable_annotations.pdf pdfjs/issue19239.pdf \
             pdfjs/comments.pdf qpdf/encrypted-with-images.pdf perf/abuild-manual-1-100.pdf \
             perf/pdf-spec-1-100.pdf long/pgfmanual.pdf; do
    files+=("$corpus/$rel")
  done
else
  files=("$@")
fi

ms_now() { date +%s%N; }

# The worst page MAE of $2 against $1, both drawn by mutool at 72 dpi; "-" when none compares.
worst_mae() {
  local a=$1 b=$2 dir
  dir=$(mktemp -d -p "$work")
  mutool draw -q -r 72 -o "$dir/a-%d.png" "$a" >/dev/null 2>&1 || true
  mutool draw -q -r 72 -o "$dir/b-%d.png" "$b" >/dev/null 2>&1 || true
  local worst=- page e
  for page in "$dir"/a-*.png; do
    [ -e "$page" ] || continue
    local other=${page/\/a-/\/b-}
    if [ ! -e "$other" ]; then worst=missing; break; fi
    e=$(compare -metric MAE "$page" "$other" null: 2>&1 | sed -n 's/.*(\([0-9.e+-]*\)).*/\1/p')
    [ -n "$e" ] || e=1
    worst=$(awk -v w="$worst" -v e="$e" 'BEGIN { if (w == "-" || e + 0 > w + 0) print e; else print w }')
  done
  rm -rf "$dir"
  echo "$worst"
}

# Runs "$@" with the time limit; prints "<ms>" or "timed out" / "failed".
timed() {
  local t0 t1 rc
  t0=$(ms_now)
  timeout "$limit" "$@" >/dev/null 2>&1
  rc=$?
  t1=$(ms_now)
  if [ "$rc" -eq 124 ]; then echo "timed out"; return; fi
  if [ "$rc" -ne 0 ] && [ "$rc" -ne 3 ]; then echo "failed"; return; fi
  echo $(( (t1 - t0) / 1000000 ))
}

row() { # tool file_in out_file time
  local tool=$1 in=$2 out=$3 t=$4 size=- mae=-
  if [ -s "$out" ] && [[ "$t" =~ ^[0-9]+$ ]]; then
    size=$(stat -c %s "$out")
    mae=$(worst_mae "$in" "$out")
  fi
  printf '%s\t%s\t%s\t%s\t%s\n' "$(basename "$in")" "$tool" "$size" "$t" "$mae"
}

printf 'file\ttool\tbytes\tms\tworst_mae\n'
for f in "${files[@]}"; do
  [ -e "$f" ] || { printf '%s\tmissing\n' "$f"; continue; }
  printf '%s\tinput\t%s\t-\t-\n' "$(basename "$f")" "$(stat -c %s "$f")"
  rm -rf "$work/ours" && mkdir -p "$work/ours"
  t0=$(ms_now)
  line=$(timeout "$limit" "$bench" optimize --out "$work/ours" "$f" 2>/dev/null | head -1)
  rc=$?
  t1=$(ms_now)
  ours="$work/ours/$(basename "$f")"
  if [ "$rc" -eq 124 ]; then t="timed out"; else
    t=$(sed -n 's/.* ms=\([0-9.]*\).*/\1/p' <<<"$line" | cut -d. -f1)
    [ -n "$t" ] || t=failed
  fi
  row ours "$f" "$ours" "$t"
  [ -n "$line" ] && printf '#\t%s\n' "$line"
  rm -f "$work"/peer.pdf
  row qpdf "$f" "$work/peer.pdf" \
    "$(timed qpdf --object-streams=generate --compress-streams=y "$f" "$work/peer.pdf")"
  rm -f "$work"/peer.pdf
  row mutool "$f" "$work/peer.pdf" "$(timed mutool clean -gggz "$f" "$work/peer.pdf")"
  rm -f "$work"/peer.pdf
  row gs "$f" "$work/peer.pdf" \
    "$(timed gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dPDFSETTINGS=/ebook \
        -sOutputFile="$work/peer.pdf" "$f")"
  rm -f "$work"/peer.pdf "$ours"
done
