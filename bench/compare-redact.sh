#!/usr/bin/env bash
# The redaction content pass side by side with mutool, one run each, release build.
#
# 1. The count-only pass over every page with one mark per page (the middle third of the page)
#    beside `mutool draw -F txt`, the text extraction that reads the same glyphs.
# 2. The Type 3 clean-up after one redacted page on 1,000 copies of a Type 3 page (qpdf
#    --empty --pages) beside `mutool draw -F txt`, and on pgfmanual, which has no Type 3 font.
# 3. The apply pass over a generated page drawing one 4000 x 3000 8-bit RGB Flate image half
#    under the mark, beside `mutool run` applying a Redact annotation over the same area with
#    pixel clearing (image method 2) and saving. qv-bench does not save; mutool's time includes
#    its save.
# 4. The whole application: `qv-bench redact --words N` (open, a mark over each of the first N
#    words of the first five pages, apply, full save) beside `mutool run` creating the same
#    Redact annotations, applying them and saving with garbage collection. Our apply plus save
#    against mutool's whole run: tracemonkey and the PDF reference with N = 20, pgfmanual with
#    N = 5.
# 5. The structure-tree clean-up (touched per page, then one clean_all walk, as Apply runs it)
#    after a word-sized mark on every page
#    of the tagged first 100 pages of the PDF reference, beside qpdf reading the whole object
#    graph (`qpdf --json --json-key=qpdf`).
# 6. The hidden-information scan beside `mutool draw -F txt`, and sanitizing with a full save
#    beside `mutool clean -gggg`, on the PDF reference and pgfmanual.
# 7. Find-and-redact without the window: `qv-bench redact --find node` and `--pattern 4` (dates),
#    the search over every page and its marks handed over as one edit, nothing applied, beside
#    `mutool draw -F txt`, which reads the same text; on tracemonkey and pgfmanual. Our search
#    plus edit against mutool's whole run.
#
#   bench/compare-redact.sh [FILE...]   (default: tracemonkey, the first 100 pages of the PDF
#                                        reference and pgfmanual)
#   QV_BENCH=path/to/qv-bench           (default: build/release/bench/qv-bench)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bench=${QV_BENCH:-$here/build/release/bench/qv-bench}
corpus=${QV_CORPUS_DIR:-$here/../shared/corpus}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ $# -eq 0 ]; then
  files=("$corpus/pdfjs/tracemonkey.pdf" "$corpus/perf/pdf-spec-1-100.pdf" "$corpus/long/pgfmanual.pdf")
else
  files=("$@")
fi

ms() { # milliseconds the command takes
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000000 ))
}

field() { sed -n "s/.*[[:space:]]$1=\([0-9.]*\).*/\1/p" <<<"$2"; }

printf 'file\tpages\tfindings\tunreadable\tqv_ms\tmutool_txt_ms\tratio\n'
for f in "${files[@]}"; do
  line=$("$bench" redact --count-only "$f" 2>/dev/null | head -1) || true
  qv=$(field ms "$line")
  mu=$(ms mutool draw -q -F txt -o /dev/null "$f")
  printf '%s\t%s\t%s\t%s\t%s\t%d\t%s\n' "$(basename "$f")" "$(field pages "$line")" \
    "$(field findings "$line")" "$(field unreadable "$line")" "${qv:-error}" "$mu" \
    "$(awk -v a="${qv:-0}" -v b="$mu" 'BEGIN { printf "%.2f", (b ? a / b : 0) }')"
done

"$here/bench/make-redact-image.py" "$work/image.pdf"
cat >"$work/redact.js" <<'JS'
var doc = typeof Document.openDocument === "function" ? Document.openDocument(scriptArgs[0])
                                                      : new PDFDocument(scriptArgs[0]);
var page = doc.loadPage(0);
var annot = page.createAnnotation("Redact");
annot.setRect([0, 264, 612, 528]);
page.applyRedactions(false, 2);
doc.save(scriptArgs[1], "compress");
JS
line=$("$bench" redact "$work/image.pdf" 2>/dev/null | head -1) || true
qv=$(field ms "$line")
mu=$(ms mutool run "$work/redact.js" "$work/image.pdf" "$work/mutool-out.pdf")
printf 'image 4000x3000\tcleared=%s\tqv=%sms\tmutool=%dms\tratio=%s\n' \
  "$(field images_cleared "$line")" "${qv:-error}" "$mu" \
  "$(awk -v a="${qv:-0}" -v b="$mu" 'BEGIN { printf "%.2f", (b ? a / b : 0) }')"

if command -v qpdf >/dev/null; then
  copies=()
  for _ in $(seq 1000); do copies+=("$corpus/pdfjs/issue12705.pdf"); done
  qpdf --empty --pages "${copies[@]}" -- "$work/type3-1000.pdf"
  for f in "$work/type3-1000.pdf" "$corpus/long/pgfmanual.pdf"; do
    line=$("$bench" redact-type3 "$f" 2>/dev/null | head -1) || true
    qv=$(field ms "$line")
    mu=$(ms mutool draw -q -F txt -o /dev/null "$f")
    printf 'type3 %s\tpages=%s\tqv=%sms\tmutool_txt=%dms\tratio=%s\n' "$(basename "$f")" \
      "$(field pages "$line")" "${qv:-error}" "$mu" \
      "$(awk -v a="${qv:-0}" -v b="$mu" 'BEGIN { printf "%.2f", (b ? a / b : 0) }')"
  done
fi

cat >"$work/apply.js" <<'JS'
var doc = typeof Document.openDocument === "function" ? Document.openDocument(scriptArgs[0])
                                                      : new PDFDocument(scriptArgs[0]);
var lines = read(scriptArgs[1]).split("\n");
var pages = {};
for (var i = 0; i < lines.length; ++i) {
  var v = lines[i].split(" ");
  if (v.length < 5) continue;
  var n = parseInt(v[0]);
  if (!pages[n]) pages[n] = doc.loadPage(n);
  var page = pages[n];
  var h = (typeof page.getBounds === "function" ? page.getBounds() : page.bound())[3];
  var a = page.createAnnotation("Redact");
  a.setRect([parseFloat(v[1]), h - parseFloat(v[4]), parseFloat(v[3]), h - parseFloat(v[2])]);
}
for (var k in pages) pages[k].applyRedactions(true, 2);
doc.save(scriptArgs[2], "garbage,compress");
JS
for run in "$corpus/pdfjs/tracemonkey.pdf:20" "$corpus/perf/pdf-spec-1-100.pdf:20" "$corpus/long/pgfmanual.pdf:5"; do
  f=${run%:*}
  n=${run##*:}
  [ -f "$f" ] || continue
  line=$("$bench" redact --words "$n" --marks-out "$work/marks.txt" "$f" 2>/dev/null | head -1) || true
  qv=$(awk -v a="$(field apply_ms "$line")" -v b="$(field save_ms "$line")" 'BEGIN { printf "%.1f", a + b }')
  mu=$(ms mutool run "$work/apply.js" "$f" "$work/marks.txt" "$work/mutool-apply.pdf")
  printf 'apply %s\tN=%s\tmarks=%s\tglyphs=%s\tqv_apply=%sms\tqv_save=%sms\tmutool_run=%dms\tratio=%s\n' \
    "$(basename "$f")" "$n" "$(field marks "$line")" "$(field glyphs "$line")" \
    "$(field apply_ms "$line")" "$(field save_ms "$line")" "$mu" \
    "$(awk -v a="$qv" -v b="$mu" 'BEGIN { printf "%.2f", (b ? a / b : 0) }')"
done

if command -v qpdf >/dev/null; then
  f="$corpus/perf/pdf-spec-1-100.pdf"
  line=$("$bench" redact --tags --timeout 600 "$f" 2>/dev/null | head -1) || true
  qv=$(field ms "$line")
  qp=$(ms qpdf --json --json-key=qpdf "$f")
  printf 'tags %s\tpages=%s\tmcids_changed=%s\tqv=%sms\tqpdf_json=%dms\tratio=%s\n' "$(basename "$f")" \
    "$(field pages "$line")" "$(field mcids_changed "$line")" "${qv:-error}" "$qp" \
    "$(awk -v a="${qv:-0}" -v b="$qp" 'BEGIN { printf "%.2f", (b ? a / b : 0) }')"
fi

# 6. The hidden-information scan (two count-only content passes) beside `mutool draw -F txt`,
#    and sanitizing with a full save beside `mutool clean -gggg`.
for f in "$corpus/perf/pdf-spec-1-100.pdf" "$corpus/long/pgfmanual.pdf"; do
  [ -f "$f" ] || continue
  line=$("$bench" hidden --timeout 600 "$f" 2>/dev/null | head -1) || true
  qv=$(field ms "$line")
  mu=$(ms mutool draw -q -F txt -o /dev/null "$f")
  printf 'hidden %s\tpages=%s\thidden_text=%s\tqv_scan=%sms\tmutool_txt=%dms\tratio=%s\n' \
    "$(basename "$f")" "$(field pages "$line")" "$(field hidden_text "$line")" "${qv:-error}" "$mu" \
    "$(awk -v a="${qv:-0}" -v b="$mu" 'BEGIN { printf "%.2f", (b ? a / b : 0) }')"
  line=$("$bench" hidden --sanitize --timeout 600 "$f" 2>/dev/null | head -1) || true
  qv=$(awk -v a="$(field sanitize_ms "$line")" -v b="$(field save_ms "$line")" 'BEGIN { printf "%.1f", a + b }')
  mu=$(ms mutool clean -gggg "$f" "$work/clean.pdf")
  printf 'sanitize %s\tqv_sanitize=%sms\tqv_save=%sms\tmutool_clean=%dms\tratio=%s\n' "$(basename "$f")" \
    "$(field sanitize_ms "$line")" "$(field save_ms "$line")" "$mu" \
    "$(awk -v a="$qv" -v b="$mu" 'BEGIN { printf "%.2f", (b ? a / b : 0) }')"
done

# 7. Find-and-redact: the search over every page and the one edit of its marks.
for f in "$corpus/pdfjs/tracemonkey.pdf" "$corpus/long/pgfmanual.pdf"; do
  [ -f "$f" ] || continue
  mu=$(ms mutool draw -q -F txt -o /dev/null "$f")
  for what in "--find node" "--pattern 4"; do
    # shellcheck disable=SC2086
    line=$("$bench" redact $what --timeout 600 "$f" 2>/dev/null | head -1) || true
    printf 'find %s\t%s\tpages=%s\tmarks=%s\tqv_search=%sms\tqv_edit=%sms\tmutool_txt=%dms\tratio=%s\n' \
      "$(basename "$f")" "$what" "$(field pages "$line")" "$(field marks "$line")" \
      "$(field search_ms "$line")" "$(field edit_ms "$line")" "$mu" \
      "$(awk -v a="$(field ms "$line")" -v b="$mu" 'BEGIN { printf "%.2f", (b ? a / b : 0) }')"
  done
done
