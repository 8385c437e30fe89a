#!/usr/bin/env bash
# Extracts the text of the same files with qv-bench, pdftotext and mutool draw -F txt in one run,
# prints the time ratios, and scores our text against pdftotext's (word-bag F1 and word-order
# similarity, the longest common subsequence of the word sequences over their mean length).
#
# Both texts are normalised alike before words are split, as the corpus text test does: NFKC
# (pdftotext expands ligature characters), directional formatting characters removed (pdftotext
# wraps right-to-left runs in them), and a hyphen ending a line after a non-blank character joined
# with the next line (pdftotext removes such hyphens).
#
#   bench/compare-text.sh FILE...
#
# Uses build/release/bench/qv-bench (build it with the release preset first), or $QV_BENCH.
# qv_ms, pdftotext_ms and mutool_ms are wall times of whole processes (start-up and file reading
# included); qv_in_ms is the time qv-bench itself reports for opening and extracting the document.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
qv="${QV_BENCH:-$root/build/release/bench/qv-bench}"
[ $# -gt 0 ] || { echo "usage: $0 FILE..." >&2; exit 2; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/qv" "$tmp/ref" "$tmp/mu"
now() { date +%s%N; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / (b > 0 ? b : 1) }'; }
printf '%-40s %10s %10s %12s %10s %8s %8s\n' file qv_ms qv_in_ms pdftotext_ms mutool_ms qv/ptt qv/mu
tq=0; tp=0; tm=0; ti=0
for f in "$@"; do
  stem=$(basename "${f%.*}")
  t0=$(now); "$qv" text --out "$tmp/qv" "$f" >"$tmp/qv.out" 2>&1 || true
  t1=$(now); pdftotext -q -enc UTF-8 "$f" "$tmp/ref/$stem.txt" || true
  t2=$(now); mutool draw -q -F txt -o "$tmp/mu/$stem.txt" "$f" >/dev/null 2>&1 || true
  t3=$(now)
  q=$(( (t1 - t0) / 1000000 )); p=$(( (t2 - t1) / 1000000 )); m=$(( (t3 - t2) / 1000000 ))
  i=$(sed -n 's/.*[[:space:]]ms=\([0-9]*\).*/\1/p' "$tmp/qv.out" | head -n 1); i=${i:-0}
  tq=$((tq + q)); tp=$((tp + p)); tm=$((tm + m)); ti=$((ti + i))
  printf '%-40s %10d %10d %12d %10d %8s %8s\n' "$(basename "$f")" "$q" "$i" "$p" "$m" "$(ratio $q $p)" "$(ratio $q $m)"
done
printf '%-40s %10d %10d %12d %10d %8s %8s\n' total "$tq" "$ti" "$tp" "$tm" "$(ratio $tq $tp)" "$(ratio $tq $tm)"
printf 'in-process extraction against pdftotext: %s\n' "$(ratio $ti $tp)"
python3 - "$tmp/qv" "$tmp/ref" <<'PY'
import collections, os, re, sys, unicodedata
ours_dir, ref_dir = sys.argv[1], sys.argv[2]
BIDI = re.compile("[\u200e\u200f\u202a-\u202e\u2066-\u2069]")
HYPHEN = re.compile(r"(?<=\S)-\n(?=\S)")
def words(text):
    text = HYPHEN.sub("", BIDI.sub("", unicodedata.normalize("NFKC", text)))
    return text.split()
def lcs(a, b):
    row = [0] * (len(b) + 1)
    for wa in a:
        diag = 0
        for j in range(1, len(b) + 1):
            up = row[j]
            row[j] = diag + 1 if wa == b[j - 1] else max(row[j], row[j - 1])
            diag = up
    return row[len(b)]
common = seq = n_ours = n_ref = 0
for name in sorted(os.listdir(ref_dir)):
    p = os.path.join(ours_dir, name)
    if not os.path.exists(p):
        continue
    ours = open(p, encoding="utf-8", errors="replace").read().split("\f")
    ref = open(os.path.join(ref_dir, name), encoding="utf-8", errors="replace").read().split("\f")
    for a, b in zip(ours, ref):
        a, b = words(a), words(b)
        bag = collections.Counter(a)
        c = sum(min(v, bag[k]) for k, v in collections.Counter(b).items())
        common += c
        seq += lcs(a, b) if len(a) * len(b) <= 25_000_000 else c
        n_ours += len(a); n_ref += len(b)
total = max(n_ours + n_ref, 1)
print(f"words ours={n_ours} pdftotext={n_ref} f1={2 * common / total:.4f} order={2 * seq / total:.4f}")
PY
