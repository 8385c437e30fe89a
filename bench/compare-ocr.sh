#!/bin/sh
# Making a scan searchable, in a release build: a 10-page scan of tracemonkey at 300 dpi (made
# here with pdftoppm and img2pdf) through `qv-bench ocr` (Session::recognize_text, as the action
# step runs it), beside pdftoppm -r 300 of the same pages followed by one tesseract run that
# writes a searchable PDF of them, and beside ocrmypdf making the same scan searchable (its
# default of one recognizer process a processor). Prints the times and the ratios.
# Usage: bench/compare-ocr.sh [BUILD_DIR]
set -eu
build=${1:-build/release}
corpus=${QV_CORPUS:-/work/shared/corpus}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
pdftoppm -r 300 -f 1 -l 10 -png "$corpus/pdfjs/tracemonkey.pdf" "$tmp/src"
img2pdf --imgsize 300dpi -o "$tmp/scan.pdf" "$tmp"/src-*.png
rm "$tmp"/src-*.png
ms() { date +%s%N | cut -b1-13; }

"$build/bench/qv-bench" ocr "$tmp/scan.pdf" | tee "$tmp/ours.txt"
ours=$(sed -n 's/.* ms=\([0-9.]*\).*/\1/p' "$tmp/ours.txt" | head -1)

t0=$(ms)
pdftoppm -r 300 -png "$tmp/scan.pdf" "$tmp/page"
ls "$tmp"/page-*.png > "$tmp/list.txt"
tesseract "$tmp/list.txt" "$tmp/peer" pdf >/dev/null 2>&1
t1=$(ms)
peer=$((t1 - t0))
echo "peer pdftoppm+tesseract ms=$peer"
awk -v a="$ours" -v b="$peer" 'BEGIN { printf "ratio=%.2f (target <= 1.2)\n", a / b }'
if command -v ocrmypdf >/dev/null 2>&1; then
  t0=$(ms)
  ocrmypdf -q "$tmp/scan.pdf" "$tmp/ocrmypdf.pdf" >/dev/null 2>&1 || echo "ocrmypdf failed"
  t1=$(ms)
  om=$((t1 - t0))
  echo "peer ocrmypdf ms=$om"
  awk -v a="$ours" -v b="$om" 'BEGIN { printf "ratio_ocrmypdf=%.2f (target <= 1.0)\n", a / b }'
fi
