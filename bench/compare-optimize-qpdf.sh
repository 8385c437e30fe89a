#!/usr/bin/env bash
# Our Standard preset beside qpdf's lossless rewrite (`qpdf --object-streams=generate
# --recompress-flate --compression-level=9`), one run of each per file. For every file: the input
# size, ours, qpdf's, how many pages had an image resized, and the worst page's normalised mean
# absolute error of our output against the input over the pages whose images kept their size
# (pdftoppm at 72 dpi, ImageMagick's compare). A page counts as resized when its image list
# (pdfimages -list: width and height of each image drawn) differs from the input's. The last
# column says "ok" when ours is not larger than qpdf's and no unresized page moved more than
# 0.004, otherwise what failed.
#
#   bench/compare-optimize-qpdf.sh [FILE...]  (default: every file of perf/ and ten corpus files
#                                              with images)
#   QV_BENCH=path/to/qv-bench                 (default: build/release/bench/qv-bench)
set -uo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bench=${QV_BENCH:-$here/build/release/bench/qv-bench}
corpus=${QV_CORPUS_DIR:-$here/../shared/corpus}
limit=300
max_mae=0.004
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ $# -eq 0 ]; then
  files=("$corpus"/perf/*.pdf)
  for rel in pdfjs/freeculture.pdf pdfjs/tracemonkey_with_editable_annotations.pdf \
             pdfjs/comments.pdf pdfjs/issue19239.pdf pdfjs/tracemonkey_annotation_on_page_8.pdf \
             pdfjs/issue269_2.pdf pdfjs/firefox_logo.pdf pdfjs/issue15629.pdf pdfjs/stamps.pdf \
             qpdf/encrypted-with-images.pdf; do
    files+=("$corpus/$rel")
  done
else
  files=("$@")
fi

# "page w h" of every image, one line each, sorted; nothing when pdfimages cannot read the file.
image_list() {
  pdfimages -list "$1" 2>/dev/null | awk 'NR > 2 { print $1, $4, $5 }' | sort
}

# Pages (one a line) whose images differ in number or size between $1 and $2.
resized_pages() {
  image_list "$1" >"$work/il-a"
  image_list "$2" >"$work/il-b"
  cat "$work/il-a" "$work/il-b" | sort | uniq -u | awk '{ print $1 }' | sort -un
}

# The worst MAE of $2 against $1 over pages not listed in $3; "missing" when a page is absent.
worst_mae() {
  local a=$1 b=$2 skip=$3 dir
  dir=$(mktemp -d -p "$work")
  pdftoppm -r 72 -png "$a" "$dir/a" >/dev/null 2>&1 || true
  pdftoppm -r 72 -png "$b" "$dir/b" >/dev/null 2>&1 || true
  local worst=0 page e n
  for page in "$dir"/a-*.png; do
    [ -e "$page" ] || continue
    n=$(sed -n 's/.*a-0*\([0-9][0-9]*\)\.png$/\1/p' <<<"$page")
    grep -qx "$n" "$skip" && continue
    local other=${page/\/a-/\/b-}
    if [ ! -e "$other" ]; then worst=missing; break; fi
    e=$(compare -metric MAE "$page" "$other" null: 2>&1 | sed -n 's/.*(\([0-9.e+-]*\)).*/\1/p')
    [ -n "$e" ] || e=1
    worst=$(awk -v w="$worst" -v e="$e" 'BEGIN { if (e + 0 > w + 0) print e; else print w }')
  done
  rm -rf "$dir"
  echo "$worst"
}

printf '%-46s %10s %10s %10s %8s %10s  %s\n' file input ours qpdf resized worst_mae verdict
for f in "${files[@]}"; do
  name=$(basename "$f")
  [ -e "$f" ] || { printf '%-46s missing\n' "$name"; continue; }
  rm -rf "$work/ours" && mkdir -p "$work/ours"
  timeout "$limit" "$bench" optimize --out "$work/ours" "$f" >/dev/null 2>&1
  ours="$work/ours/$name"
  rm -f "$work/peer.pdf"
  timeout "$limit" qpdf --object-streams=generate --recompress-flate --compression-level=9 \
    "$f" "$work/peer.pdf" >/dev/null 2>&1
  our_size=- peer_size=- resized=- mae=- verdict=
  [ -s "$work/peer.pdf" ] && peer_size=$(stat -c %s "$work/peer.pdf")
  if [ -s "$ours" ]; then
    our_size=$(stat -c %s "$ours")
    resized_pages "$f" "$ours" >"$work/skip"
    resized=$(wc -l <"$work/skip")
    mae=$(worst_mae "$f" "$ours" "$work/skip")
  else
    verdict="no output"
  fi
  if [ -z "$verdict" ]; then
    [[ "$peer_size" =~ ^[0-9]+$ ]] && [ "$our_size" -gt "$peer_size" ] && verdict="larger"
    if [ "$mae" = missing ] || awk -v e="$mae" -v m="$max_mae" 'BEGIN { exit !(e + 0 > m) }'; then
      verdict="${verdict:+$verdict, }moved"
    fi
    [ -n "$verdict" ] || verdict=ok
  fi
  printf '%-46s %10s %10s %10s %8s %10s  %s\n' "$name" "$(stat -c %s "$f")" "$our_size" \
    "$peer_size" "$resized" "$mae" "$verdict"
  rm -rf "$work/ours" "$work/peer.pdf"
done
