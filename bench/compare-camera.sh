#!/bin/sh
# The camera page operations in a release build: corner proposal on a 2000 x 1500 photo of a
# printed page on a 200 x 150 point page, and the enhancement of a page holding a 12-megapixel
# photo (4000 x 3000 at 300 dpi, rendered at its own 12 megapixels). The photos are made here
# with pdftoppm, ImageMagick and img2pdf.
# Usage: bench/compare-camera.sh [BUILD_DIR]
set -eu
build=${1:-build/release}
corpus=${QV_CORPUS:-/work/shared/corpus}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
pdftoppm -r 150 -f 1 -l 1 -png -singlefile "$corpus/pdfjs/tracemonkey.pdf" "$tmp/page"
photo() { # WIDTH HEIGHT OUT.png: the page laid into a dark, noisy photo in perspective
  w=$1 h=$2
  pw=$(identify -format %w "$tmp/page.png") ph=$(identify -format %h "$tmp/page.png")
  x0=$((w * 17 / 100)) y0=$((h * 14 / 100)) x1=$((w * 84 / 100)) y1=$((h * 88 / 100))
  convert -size "${w}x${h}" xc:'gray(38)' -seed 7 -attenuate 0.6 +noise Gaussian \
    \( "$tmp/page.png" -alpha set -virtual-pixel transparent \
       -define distort:viewport="${w}x${h}+0+0" -distort Perspective \
       "0,$ph $x0,$y0 0,0 $x1,$((y0 + h / 30)) $pw,0 $((x1 - w / 30)),$y1 $pw,$ph $((x0 + w / 50)),$((y1 - h / 30))" \) \
    -compose over -composite -alpha off -depth 8 -type TrueColor "$3"
}
photo 2000 1500 "$tmp/photo.png"
photo 4000 3000 "$tmp/photo12.png"
img2pdf --imgsize 720dpi -o "$tmp/photo.pdf" "$tmp/photo.png"
img2pdf --imgsize 300dpi -o "$tmp/photo12.pdf" "$tmp/photo12.png"
"$build/bench/qv-bench" camera "$tmp/photo.pdf" "$tmp/photo12.pdf"
