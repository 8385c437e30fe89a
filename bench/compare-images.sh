#!/usr/bin/env bash
# A PDF from twenty 12-megapixel JPEGs, side by side: `qv-bench images` (read the files, one
# page per image at the given resolution, the file written the way a new document is) against
# `img2pdf *.jpg -o out.pdf`. Both embed the JPEG data as it stands, so the ratio should stay near
# one; the sizes show that neither re-encoded. The images are generated once per run.
#
#   bench/compare-images.sh [COUNT]      QV_BENCH=path/to/qv-bench (default: the release build)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bench=${QV_BENCH:-$here/build/release/bench/qv-bench}
count=${1:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for i in $(seq -w "$count"); do
  convert -size 4000x3000 gradient:navy-orange -seed "$((10#$i))" -attenuate 0.3 +noise Gaussian \
    -quality 90 "$work/photo-$i.jpg"
done
in_bytes=$(cat "$work"/photo-*.jpg | wc -c)

line=$("$bench" images --dpi 300 --out "$work/ours.pdf" "$work"/photo-*.jpg 2>/dev/null | head -1)
field() { sed -n "s/.*[[:space:]]$1=\([0-9.]*\).*/\1/p" <<<"$line"; }
t0=$(date +%s%N)
img2pdf "$work"/photo-*.jpg -o "$work/peer.pdf"
t1=$(date +%s%N)
peer_ms=$(((t1 - t0) / 1000000))
qv_ms=$(field ms)
printf 'images\tin_bytes\tqv_ms\tqv_bytes\timg2pdf_ms\timg2pdf_bytes\tratio\n'
printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$count" "$in_bytes" "$qv_ms" "$(field out_bytes)" "$peer_ms" \
  "$(stat -c %s "$work/peer.pdf")" "$(awk -v a="$qv_ms" -v b="$peer_ms" 'BEGIN { printf "%.2f", a / (b > 0 ? b : 1) }')"
