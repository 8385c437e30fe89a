#!/usr/bin/env bash
# PDF/A verification side by side with `qpdf --check`, which also reads every object and
# decodes every stream's data of the file. One run of each per file: qv-bench pdfa opens the
# file and verifies it at the level given; qpdf's time is its whole check.
#
# With --convert, conversion to PDF/A and a full save side by side with Ghostscript's PDF/A-2b
# output of the same file, given an sRGB output intent through a PDFA definition (a heavier
# operation: it rewrites every page): qv-bench pdfa --convert
# opens, converts and writes the file; gs's time is its whole run. Both output sizes are shown.
#
#   bench/compare-pdfa.sh [--level 2b|3b] [--convert] [FILE...]
#                                                      (default: long/pgfmanual.pdf,
#                                                       perf/pdf-spec-1-100.pdf and
#                                                       perf/abuild-manual-1-100.pdf)
#   QV_BENCH=path/to/qv-bench                          (default: build/release/bench/qv-bench)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bench=${QV_BENCH:-$here/build/release/bench/qv-bench}
corpus=${QV_CORPUS_DIR:-$here/../shared/corpus}
level=2b
convert=0
while [ $# -gt 0 ]; do
  case "$1" in
    --level) level=$2; shift 2 ;;
    --convert) convert=1; shift ;;
    *) break ;;
  esac
done
if [ $# -eq 0 ]; then
  files=("$corpus/long/pgfmanual.pdf" "$corpus/perf/pdf-spec-1-100.pdf" "$corpus/perf/abuild-manual-1-100.pdf")
else
  files=("$@")
fi

if [ "$convert" = 1 ]; then
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
  # Without a PDFA definition Ghostscript writes no output intent and its file is no PDF/A:
  # give it an sRGB one, as conversion here adds, so both sides do the same work.
  icc=${QV_SRGB_ICC:-}
  if [ -z "$icc" ]; then
    for c in /usr/share/color/icc/ghostscript/srgb.icc /usr/share/ghostscript/*/iccprofiles/srgb.icc \
             /usr/share/color/icc/colord/sRGB.icc; do
      if [ -f "$c" ]; then icc=$c; break; fi
    done
  fi
  if [ -z "$icc" ]; then echo "no sRGB profile found (set QV_SRGB_ICC)" >&2; exit 1; fi
  cat >"$out/pdfa_def.ps" <<EOF
%!
[/_objdef {icc_PDFA} /type /stream /OBJ pdfmark
[{icc_PDFA} << /N 3 >> /PUT pdfmark
[{icc_PDFA} ($icc) (r) file /PUT pdfmark
[/_objdef {OutputIntent_PDFA} /type /dict /OBJ pdfmark
[{OutputIntent_PDFA} <<
  /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile {icc_PDFA}
  /OutputConditionIdentifier (sRGB IEC61966-2.1) /Info (sRGB IEC61966-2.1)
>> /PUT pdfmark
[{Catalog} << /OutputIntents [ {OutputIntent_PDFA} ] >> /PUT pdfmark
EOF
  printf 'file\tfindings\tqv_ms\tqv_bytes\tgs_ms\tgs_bytes\tratio\n'
  for f in "${files[@]}"; do
    line=$("$bench" pdfa --convert --level "$level" --out "$out/qv.pdf" "$f" 2>/dev/null | head -1) || true
    qv=$(sed -n 's/.* ms=\([0-9.]*\).*/\1/p' <<<"$line")
    findings=$(sed -n 's/.*findings=\([0-9]*\).*/\1/p' <<<"$line")
    qvb=$(sed -n 's/.*bytes=\([0-9]*\).*/\1/p' <<<"$line")
    t0=$(date +%s%N)
    gs -q -dBATCH -dNOPAUSE -dSAFER -dPDFA=2 -dPDFACompatibilityPolicy=1 -sColorConversionStrategy=RGB \
      --permit-file-read="$icc" -sDEVICE=pdfwrite -sOutputFile="$out/gs.pdf" "$out/pdfa_def.ps" "$f" \
      >/dev/null 2>&1 || true
    t1=$(date +%s%N)
    gsms=$(( (t1 - t0) / 1000000 ))
    gsb=$(stat -c %s "$out/gs.pdf" 2>/dev/null || echo '?')
    ratio=$(awk -v a="${qv:-0}" -v b="$gsms" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "?" }')
    printf '%s\t%s\t%s\t%s\t%d\t%s\t%s\n' "$(basename "$f")" "${findings:-?}" "${qv:-error}" "${qvb:-?}" \
      "$gsms" "$gsb" "$ratio"
  done
  exit 0
fi

printf 'file\tfindings\tqv_ms\tqv_rss_kb\tqpdf_ms\tratio\n'
for f in "${files[@]}"; do
  line=$("$bench" pdfa --level "$level" "$f" 2>/dev/null | head -1) || true
  qv=$(sed -n 's/.* ms=\([0-9.]*\).*/\1/p' <<<"$line")
  findings=$(sed -n 's/.*findings=\([0-9]*\).*/\1/p' <<<"$line")
  rss=$(sed -n 's/.*rss_kb=\([0-9]*\).*/\1/p' <<<"$line")
  t0=$(date +%s%N)
  qpdf --check "$f" >/dev/null 2>&1 || true
  t1=$(date +%s%N)
  qp=$(( (t1 - t0) / 1000000 ))
  ratio=$(awk -v a="${qv:-0}" -v b="$qp" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "?" }')
  printf '%s\t%s\t%s\t%s\t%d\t%s\n' "$(basename "$f")" "${findings:-?}" "${qv:-error}" "${rss:-?}" "$qp" "$ratio"
done
