#!/usr/bin/env bash
# Exports each file to DOCX with qv-bench export-office, has LibreOffice read the DOCX back as
# plain text (soffice --headless --convert-to txt) and prints, per file, the share of the
# source's words that text holds in order against three readings of the PDF: pdftotext's,
# mutool's (draw -F txt) and pdftotext's read column by column (bench/office_words.py). With
# --text the text export (qv-bench export --format text) is scored the same way on a second line.
#
#   bench/office-words.sh [--text] [--keep DIR] FILE...
#
# Uses build/release/bench/qv-bench (build it with the release preset first), or $QV_BENCH.
# --keep DIR keeps each DOCX and the texts read back.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
qv="${QV_BENCH:-$root/build/release/bench/qv-bench}"
text=0
keep=""
while [ $# -gt 0 ]; do
  case "$1" in
    --text) text=1; shift ;;
    --keep) keep="$2"; shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--text] [--keep DIR] FILE..." >&2; exit 2; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
for f in "$@"; do
  stem=$(basename "${f%.*}")
  "$qv" export-office --format docx --out "$tmp/$stem.docx" "$f" >/dev/null
  soffice -env:UserInstallation="file://$tmp/profile" --headless \
    --convert-to "txt:Text (encoded):UTF8" --outdir "$tmp" "$tmp/$stem.docx" >/dev/null 2>&1
  printf '%-24s docx  %s\n' "$stem" "$(python3 "$root/bench/office_words.py" "$f" "$tmp/$stem.txt")"
  if [ "$text" = 1 ]; then
    mkdir -p "$tmp/text"
    "$qv" export --format text --out "$tmp/text" "$f" >/dev/null
    printf '%-24s text  %s\n' "$stem" "$(python3 "$root/bench/office_words.py" "$f" "$tmp/text/$stem.txt")"
  fi
  if [ -n "$keep" ]; then
    cp "$tmp/$stem.docx" "$tmp/$stem.txt" "$keep/"
    [ "$text" = 1 ] && cp "$tmp/text/$stem.txt" "$keep/$stem.text.txt"
  fi
done
