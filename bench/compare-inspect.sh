#!/usr/bin/env bash
# Inspection side by side: `qv-bench inspect` (the pass that served, the lists found, time and
# peak memory) beside `pdfinfo` and `qpdf --json` on the corpus's perf files, a generated
# 2,000-page document and a generated 2,100-page document whose thousands of links name their
# destinations (the spec extract listed 21 times: the copies' links look up the first copy's
# Dests tree). Then, on the 2,100-page file and on the long manual, the engine's open and one
# rotation (`qv-bench edit --rotate 90 --pages first`, then --save for the read-back) beside the
# store's own open (`qv-bench open`).
#
#   bench/compare-inspect.sh [--bench PATH] [FILE...]
set -euo pipefail

bench="${QV_BENCH:-build/release/bench/qv-bench}"
if [[ "${1:-}" == "--bench" ]]; then
  bench="$2"
  shift 2
fi
here=$(cd "$(dirname "$0")/.." && pwd)
corpus=${QV_CORPUS_DIR:-$here/../shared/corpus}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pages=()
for _ in $(seq 20); do pages+=("$corpus/perf/abuild-manual-1-100.pdf" 1-z); done
qpdf --empty --pages "${pages[@]}" -- "$work/2000-pages.pdf"
spec=()
for _ in $(seq 21); do spec+=("$corpus/perf/pdf-spec-1-100.pdf"); done
qpdf "$corpus/perf/pdf-spec-1-100.pdf" --pages "${spec[@]}" -- "$work/2100-named.pdf"
files=("$@" "$corpus"/perf/*.pdf "$work/2000-pages.pdf" "$work/2100-named.pdf")

ms() {  # milliseconds taken by the command, output discarded
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

field() { sed -n "s/.*[[:space:]]$1=\([^[:space:]]*\).*/\1/p" | head -n1; }

printf '%-26s %6s %9s %7s %7s %6s %12s %9s %10s %11s\n' file pages pass annots fonts attach inspect_ms rss_kb pdfinfo_ms qpdfjson_ms
for f in "${files[@]}"; do
  line=$("$bench" inspect "$f" 2>&1 || true)
  printf '%-26s %6s %9s %7s %7s %6s %12s %9s %10s %11s\n' "$(basename "$f")" \
    "$(echo "$line" | field pages)" "$(echo "$line" | field pass)" \
    "$(echo "$line" | field annots)" "$(echo "$line" | field fonts)" \
    "$(echo "$line" | field attachments)" "$(echo "$line" | field ms)" \
    "$(echo "$line" | field rss_kb)" \
    "$(ms pdfinfo "$f")" "$(ms qpdf --json "$f")"
done

echo
long=()
[[ -f "$corpus/long/pgfmanual.pdf" ]] && long+=("$corpus/long/pgfmanual.pdf")
printf '%-26s %8s %8s %9s %8s %11s\n' file store_ms open_ms apply_ms undo_ms readback_ms
for f in "$work/2100-named.pdf" "${long[@]}"; do
  store=$("$bench" open "$f" 2>&1 || true)
  edit=$("$bench" edit --rotate 90 --pages first "$f" 2>&1 || true)
  saved=$("$bench" edit --save --out "$work" "$f" 2>&1 || true)
  printf '%-26s %8s %8s %9s %8s %11s\n' "$(basename "$f")" \
    "$(echo "$store" | field ms)" "$(echo "$edit" | field open_ms)" \
    "$(echo "$edit" | field apply_ms)" "$(echo "$edit" | field undo_ms)" \
    "$(echo "$saved" | field readback_ms)"
done
