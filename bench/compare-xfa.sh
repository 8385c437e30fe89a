#!/usr/bin/env bash
# Laying out a dynamic XFA form, side by side with pdf.js: `qv-bench xfa` (the packets read and
# the template parsed, then the layout; the datasets reading is reported apart) against pdf.js's
# getDocument plus allXfaHtml under node (testing/xfa/pdfjs_layout.js --time), each timed inside
# its own process so that neither side's start counts. Each side runs RUNS times (default 1),
# alternating; the figures are medians. With the whole program's qv-bench beside it, the
# engine's whole open of the form (`qv-bench xfa-open`: layout, writing, redraw and reopening)
# is set beside the same pdf.js figure, and the write of the laid-out form is shown apart.
#
#   bench/compare-xfa.sh [FILE]   default: the corpus's pdfjs/xfa_filled_imm1344e.pdf
#                                 QV_BENCH=path/to/qv-bench (default: the release build)
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
bench="${QV_BENCH:-$here/build/release/bench/qv-bench}"
whole="$bench"
if [[ -x "$(dirname "$bench")/qv-bench-xfa-image" ]]; then bench="$(dirname "$bench")/qv-bench-xfa-image"; fi
[[ -x "$bench" ]] || { echo "qv-bench not found; build it or set QV_BENCH" >&2; exit 2; }
command -v node >/dev/null || { echo "node not found" >&2; exit 2; }
[[ -f /usr/share/nodejs/pdfjs-dist/build/pdf.js ]] || { echo "pdf.js (libjs-pdf) not found" >&2; exit 2; }
corpus="${QV_CORPUS_DIR:-$here/../shared/corpus}"
file="${1:-$corpus/pdfjs/xfa_filled_imm1344e.pdf}"
runs="${RUNS:-1}"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
field() { tr '\t ' '\n\n' | sed -n "s/^$1=//p" | head -1; }

ours=() theirs=() opens=() writes=() line=""
for _ in $(seq "$runs"); do
  line="$("$bench" xfa "$file" 2>&1 >/dev/null | grep -v '^summary' | head -1)"
  parse=$(field parse_ms <<<"$line")
  lay=$(field layout_ms <<<"$line")
  ours+=("$(awk -v a="$parse" -v b="$lay" 'BEGIN { printf "%.1f", a + b }')")
  writes+=("$(field write_ms <<<"$line")")
  theirs+=("$(node "$here/testing/xfa/pdfjs_layout.js" "$file" --time)")
  if [[ -x "$whole" && "$whole" != "$bench" ]]; then
    opens+=("$("$whole" xfa-open "$file" 2>/dev/null | grep -v '^summary' | head -1 | field open_ms)")
  fi
done
qv=$(printf '%s\n' "${ours[@]}" | median)
peer=$(printf '%s\n' "${theirs[@]}" | median)
write=$(printf '%s\n' "${writes[@]}" | median)
printf 'file\tqv_parse_layout_ms\tqv_write_ms\tpdfjs_ms\tratio\tstatus\n'
printf '%s\t%s\t%s\t%.1f\t%s\t%s\n' "$(basename "$file")" "$qv" "$write" "$peer" \
  "$(awk -v a="$qv" -v b="$peer" 'BEGIN { printf "%.2f", a / (b > 0 ? b : 1) }')" \
  "$(cut -f2- <<<"$line" | tr '\t' ' ')"
if ((${#opens[@]})); then
  open=$(printf '%s\n' "${opens[@]}" | median)
  printf 'file\tqv_whole_open_ms\tpdfjs_ms\tratio\n'
  printf '%s\t%s\t%.1f\t%s\n' "$(basename "$file")" "$open" "$peer" \
    "$(awk -v a="$open" -v b="$peer" 'BEGIN { printf "%.2f", a / (b > 0 ? b : 1) }')"
fi
