#!/usr/bin/env bash
# Opening for editing and one rotation, side by side: `qv-bench edit` (prepare and adopt, one
# page rotation through apply with its refresh, one undo) against `mutool pages` and
# `qpdf --show-npages`, on the given files plus a generated 2,000-page document. Then the
# whole road of a saved rotation (`qv-bench edit --save`: open, rotate, save, read-back check,
# write, rebase, reopen) against `qpdf --rotate=+90:1 IN OUT`; road_ms sums the steps. Last,
# page operations saved incrementally (`qv-bench edit --save` with --move, --delete half and
# --reverse; apply_save_ms is apply plus save) against qpdf's whole run of the same change
# (`qpdf IN --pages . 2-z,1 -- OUT` for the move, `qpdf IN --pages . 1-z:odd -- OUT` for the
# deletion), and 100 moves of the first page to the end with the history they leave (stored:
# the objects the last move changed; rss_kb: the process's peak). Then a page-number footer on
# every page, saved (`qv-bench edit --save --header-footer`), against qpdf overlaying a one-page
# footer on every page (`qpdf IN --overlay footer.pdf --repeat=1 -- OUT`); ratio is apply plus
# save over qpdf's whole run. Last, one typed form value with its recalculation
# (`qv-bench edit --save --fill NAME=VALUE`) against `mutool run` of a script that sets the same
# field and saves incrementally. Last, flattening comments, form fields or both on every page,
# saved (`qv-bench edit --save --flatten comments|fields|all`), on three annotated forms and
# papers, against `qpdf --flatten-annotations=all IN OUT`; ratio is apply plus save over
# qpdf's whole run. `--only flatten` runs that comparison alone.
#
#   bench/compare-edit.sh [--bench PATH] [--only flatten] FILE...
set -euo pipefail

bench="${QV_BENCH:-build/release/bench/qv-bench}"
if [[ "${1:-}" == "--bench" ]]; then
  bench="$2"
  shift 2
fi
only=""
if [[ "${1:-}" == "--only" ]]; then
  only="$2"
  shift 2
fi
here=$(cd "$(dirname "$0")/.." && pwd)
corpus=${QV_CORPUS_DIR:-$here/../shared/corpus}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ms() {  # milliseconds taken by the command, output discarded
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

field() { sed -n "s/.*[[:space:]]$1=\([^[:space:]]*\).*/\1/p" | head -n1; }

flatten_section() {
  printf '%-44s %-16s %8s %8s %13s %8s %6s\n' file op apply_ms save_ms apply_save_ms qpdf_ms ratio
  for rel in qpdf/overlay-copy-annotations.pdf pdfjs/prefilled_f1040.pdf \
             pdfjs/tracemonkey_with_editable_annotations.pdf; do
    f="$corpus/$rel"
    theirs=$(ms qpdf --flatten-annotations=all "$f" "$work/qpdf-flat.pdf")
    for which in comments fields all; do
      line=$("$bench" edit --save --flatten "$which" "$f" 2>/dev/null || true)
      apply=$(echo "$line" | field apply_ms)
      save=$(echo "$line" | field save_ms)
      printf '%-44s %-16s %8s %8s %13s %8s %6s\n' "$(basename "$f")" "$(echo "$line" | field op)" \
        "$apply" "$save" "$(awk -v a="${apply:-0}" -v b="${save:-0}" 'BEGIN { printf "%.1f", a + b }')" \
        "$theirs" "$(awk -v a="${apply:-0}" -v b="${save:-0}" -v q="$theirs" 'BEGIN { if (q > 0) printf "%.2f", (a + b) / q; else print "-" }')"
    done
  done
}

if [[ "$only" == "flatten" ]]; then
  flatten_section
  exit 0
fi
pages=()
for _ in $(seq 20); do pages+=("$corpus/perf/abuild-manual-1-100.pdf" 1-z); done
qpdf --empty --pages "${pages[@]}" -- "$work/2000-pages.pdf"
files=("$@" "$work/2000-pages.pdf")

printf '%-28s %6s %8s %9s %9s %9s %9s\n' file pages open_ms apply1_ms applyN_ms qpdf_ms mutool_ms
for f in "${files[@]}"; do
  one=$("$bench" edit --pages first "$f" 2>/dev/null || true)
  all=$("$bench" edit --pages all "$f" 2>/dev/null || true)
  printf '%-28s %6s %8s %9s %9s %9s %9s\n' "$(basename "$f")" \
    "$(echo "$one" | field pages)" "$(echo "$one" | field open_ms)" \
    "$(echo "$one" | field apply_ms)" "$(echo "$all" | field apply_ms)" \
    "$(ms qpdf --show-npages "$f")" "$(ms mutool pages "$f")"
done

echo
printf '%-28s %8s %8s %8s %8s %11s %8s %9s %8s %8s\n' file road_ms save_ms check_ms mark_ms readback_ms bytes appended verified qpdf_ms
for f in "${files[@]}"; do
  line=$("$bench" edit --save --out "$work" "$f" 2>/dev/null || true)
  road=$(echo "$line" | head -n1 | awk '{
    for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
    printf "%.1f", v["open_ms"] + v["apply_ms"] + v["save_ms"] + v["check_ms"] + v["mark_ms"] + v["readback_ms"] }')
  printf '%-28s %8s %8s %8s %8s %11s %8s %9s %8s %8s\n' "$(basename "$f")" "$road" \
    "$(echo "$line" | field save_ms)" "$(echo "$line" | field check_ms)" \
    "$(echo "$line" | field mark_ms)" "$(echo "$line" | field readback_ms)" \
    "$(echo "$line" | field bytes)" "$(echo "$line" | field appended)" \
    "$(echo "$line" | field verified)" "$(ms qpdf --rotate=+90:1 "$f" "$work/qpdf-out.pdf")"
done

echo
printf '%-28s %-12s %8s %8s %13s %8s\n' file op apply_ms save_ms apply_save_ms qpdf_ms
for f in "${files[@]}"; do
  for op in move delete reverse; do
    case $op in
      move) args=(--move 999999); theirs=(qpdf "$f" --pages . 2-z,1 -- "$work/qpdf-out.pdf") ;;
      delete) args=(--delete half); theirs=(qpdf "$f" --pages . 1-z:odd -- "$work/qpdf-out.pdf") ;;
      reverse) args=(--reverse); theirs=(qpdf "$f" --pages . z-1 -- "$work/qpdf-out.pdf") ;;
    esac
    line=$("$bench" edit --save "${args[@]}" "$f" 2>/dev/null || true)
    apply=$(echo "$line" | field apply_ms)
    save=$(echo "$line" | field save_ms)
    printf '%-28s %-12s %8s %8s %13s %8s\n' "$(basename "$f")" "$(echo "$line" | field op)" \
      "$apply" "$save" "$(awk -v a="${apply:-0}" -v b="${save:-0}" 'BEGIN { printf "%.1f", a + b }')" \
      "$(ms "${theirs[@]}")"
  done
done

echo
printf '%-28s %8s %8s %8s %10s\n' file moves history stored rss_kb
for f in "${files[@]}"; do
  # A hundred moves of a 2,000-page file take longer than the default per-file limit.
  line=$("$bench" edit --timeout 900 --move 999999 --times 100 "$f" 2>/dev/null || true)
  printf '%-28s %8s %8s %8s %10s\n' "$(basename "$f")" 100 "$(echo "$line" | field history)" \
    "$(echo "$line" | field stored)" "$(echo "$line" | field rss_kb)"
done

echo
# The one-page footer qpdf repeats: a letter page with one line of Helvetica.
footer_text="BT /F1 10 Tf 280 36 Td (Page 1 of 2000) Tj ET"
{
  printf '%%PDF-1.7\n'
  printf '1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n'
  printf '2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n'
  printf '3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >> endobj\n'
  printf '4 0 obj << /Length %d >> stream\n%s\nendstream endobj\n' "${#footer_text}" "$footer_text"
  printf '5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n'
  printf 'trailer << /Size 6 /Root 1 0 R >>\n%%%%EOF\n'
} > "$work/footer-raw.pdf"
qpdf "$work/footer-raw.pdf" "$work/footer.pdf" 2>/dev/null || true
printf '%-28s %-14s %8s %8s %13s %8s %6s\n' file op apply_ms save_ms apply_save_ms qpdf_ms ratio
for f in "${files[@]}"; do
  line=$("$bench" edit --save --header-footer 'Page <<1>> of <<n>>' "$f" 2>/dev/null || true)
  apply=$(echo "$line" | field apply_ms)
  save=$(echo "$line" | field save_ms)
  theirs=$(ms qpdf "$f" --overlay "$work/footer.pdf" --repeat=1 -- "$work/qpdf-out.pdf")
  printf '%-28s %-14s %8s %8s %13s %8s %6s\n' "$(basename "$f")" "$(echo "$line" | field op)" \
    "$apply" "$save" "$(awk -v a="${apply:-0}" -v b="${save:-0}" 'BEGIN { printf "%.1f", a + b }')" \
    "$theirs" "$(awk -v a="${apply:-0}" -v b="${save:-0}" -v q="$theirs" 'BEGIN { if (q > 0) printf "%.2f", (a + b) / q; else print "-" }')"
done

echo
# Filling a form field: one typed value with the recalculation it starts (`qv-bench edit --fill`,
# apply_ms before the save, apply_save_ms with it) on the tax form and on a generated form of
# 2,000 text fields whose last field sums the first 1,000, beside `mutool run` setting the same
# field and saving incrementally (its whole run, so the ratio includes our open as well).
python3 - "$work/2000-fields.pdf" <<'PY'
import sys
n = 2000
objs = {1: "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
        2: "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        5: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}
refs = " ".join(f"{10 + i} 0 R" for i in range(n))
names = ", ".join(f'"f{i}"' for i in range(1000))
calc = f"{10 + n} 0 R"
objs[3] = f"<< /Fields [{refs}] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> /CO [{10 + n - 1} 0 R] >>"
objs[4] = f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [{refs}] >>"
for i in range(n):
    x, y = 20 + (i % 20) * 29, 20 + (i // 20) * 7.5
    extra = f" /AA << /C {calc} >>" if i == n - 1 else ""
    objs[10 + i] = (f"<< /Type /Annot /Subtype /Widget /P 4 0 R /FT /Tx /T (f{i}) /V (1) "
                    f"/Rect [{x} {y} {x + 28} {y + 7}]{extra} >>")
objs[10 + n] = f"<< /S /JavaScript /JS (AFSimple_Calculate\\(\"SUM\", new Array\\({names}\\)\\);) >>"
out = bytearray(b"%PDF-1.7\n")
offsets = {}
for num in sorted(objs):
    offsets[num] = len(out)
    out += f"{num} 0 obj {objs[num]} endobj\n".encode()
size = max(objs) + 1
xref = len(out)
out += f"xref\n0 {size}\n0000000000 65535 f \n".encode()
for num in range(1, size):
    out += (f"{offsets[num]:010d} 00000 n \n" if num in offsets else "0000000000 65535 f \n").encode()
out += f"trailer << /Size {size} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
open(sys.argv[1], "wb").write(out)
PY
cat > "$work/fill.js" <<'JS'
var doc = new PDFDocument(scriptArgs[0]);
var widgets = doc.loadPage(0).getWidgets();
var name = scriptArgs[1], last = name.substring(name.lastIndexOf(".") + 1);
for (var i = 0; i < widgets.length; ++i) {
  var label = widgets[i].getLabel();
  if (label == name || label == last) {
    widgets[i].setTextValue(scriptArgs[2]);
    widgets[i].update();
  }
}
doc.save(scriptArgs[3], "incremental");
JS
printf '%-28s %-10s %8s %8s %13s %9s %6s\n' file field apply_ms save_ms apply_save_ms mutool_ms ratio
fills=("$corpus/pdfjs/160F-2019.pdf" "N.REM1=3000" "$work/2000-fields.pdf" "f0=7")
for ((i = 0; i < ${#fills[@]}; i += 2)); do
  f=${fills[i]}
  name=${fills[i + 1]%%=*}
  value=${fills[i + 1]#*=}
  line=$("$bench" edit --save --fill "${fills[i + 1]}" "$f" 2>/dev/null || true)
  apply=$(echo "$line" | field apply_ms)
  save=$(echo "$line" | field save_ms)
  cp "$f" "$work/mutool-in.pdf"
  chmod u+w "$work/mutool-in.pdf"
  theirs=$(ms mutool run "$work/fill.js" "$work/mutool-in.pdf" "$name" "$value" "$work/mutool-in.pdf")
  printf '%-28s %-10s %8s %8s %13s %9s %6s\n' "$(basename "$f")" "$name" "$apply" "$save" \
    "$(awk -v a="${apply:-0}" -v b="${save:-0}" 'BEGIN { printf "%.1f", a + b }')" "$theirs" \
    "$(awk -v a="${apply:-0}" -v b="${save:-0}" -v q="$theirs" 'BEGIN { if (q > 0) printf "%.2f", (a + b) / q; else print "-" }')"
done

echo
flatten_section
