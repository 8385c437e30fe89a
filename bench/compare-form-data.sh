#!/usr/bin/env bash
# The form data commands as the window runs them (`qv-bench form-data`, dialogs answered at once,
# frames stepped throughout), beside pdftk. A generated 5,000-field form is filled by pdftk and
# its FDF made by pdftk; then:
#   import: the FDF imported into the empty form (read and import on the file job), against
#           `pdftk FORM fill_form DATA.fdf output OUT.pdf` (its whole run), with the ratio;
#   merge:  the FDF picked 200 times in the merge dialog and the table saved as report.csv.
# Each line gives the longest frame while the command ran (target: at most 100 ms).
#
#   bench/compare-form-data.sh           QV_BENCH=path/to/qv-bench (default: the release build)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bench=${QV_BENCH:-$here/build/release/bench/qv-bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/bench/make-form5000.py" "$work/form.pdf" "$work/fill.xfdf"
pdftk "$work/form.pdf" fill_form "$work/fill.xfdf" output "$work/filled.pdf"
pdftk "$work/filled.pdf" generate_fdf output "$work/data.fdf"

field() { sed -n "s/.*[[:space:]]$1=\([^[:space:]]*\).*/\1/p" <<<"$2"; }

printf 'run\tms\tlongest_frame_ms\tpdftk_ms\tratio\n'
line=$("$bench" form-data --timeout 600 --import "$work/data.fdf" "$work/form.pdf" 2>/dev/null | grep -P '\tok\t')
start=$(date +%s%N)
pdftk "$work/form.pdf" fill_form "$work/data.fdf" output "$work/out.pdf"
pdftk_ms=$(( ($(date +%s%N) - start) / 1000000 ))
ms=$(field ms "$line")
printf 'import 5000 fields\t%s\t%s\t%s\t%s\n' "$ms" "$(field longest_frame_ms "$line")" "$pdftk_ms" \
  "$(awk -v a="$ms" -v b="$pdftk_ms" 'BEGIN { printf "%.2f", a / b }')"
line=$("$bench" form-data --timeout 600 --merge 200 "$work/data.fdf" 2>/dev/null | grep -P '\tok\t')
printf 'merge 200 files\t%s\t%s\t-\t-\n' "$(field ms "$line")" "$(field longest_frame_ms "$line")"
