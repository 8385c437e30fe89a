#!/usr/bin/env bash
# Full rewrite side by side with `qpdf IN OUT` and `mutool clean IN OUT`, one run of each per
# file, printing time ratios; then an incremental save of one changed object in a generated
# 100 MB file, whose time should track the change, not the object count.
#
#   bench/compare-save.sh [FILE...]     (default: every PDF of the corpus)
#   QV_BENCH=path/to/qv-bench           (default: build/release/bench/qv-bench)
#
# The saves run the program qv-bench-save beside qv-bench directly (`qv-bench save` hands over
# to it, which would count qv-bench's own start as well).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bench=${QV_BENCH:-$here/build/release/bench/qv-bench}
bench="$(dirname "$bench")/qv-bench-save"
corpus=${QV_CORPUS_DIR:-$here/../shared/corpus}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ $# -eq 0 ]; then
  mapfile -t files < <(find "$corpus" -name '*.pdf' -type f | sort)
else
  files=("$@")
fi

ms() { # elapsed milliseconds of a command, its output discarded
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000000 ))
}

total_qv=0 total_qpdf=0 total_mutool=0
printf 'file\tqv_ms\tqpdf_ms\tmutool_ms\n'
for f in "${files[@]}"; do
  qv=$(ms "$bench" save --full "$f" "$work/qv.pdf")
  qp=$(ms qpdf "$f" "$work/qpdf.pdf")
  mu=$(ms mutool clean "$f" "$work/mutool.pdf")
  total_qv=$((total_qv + qv)) total_qpdf=$((total_qpdf + qp)) total_mutool=$((total_mutool + mu))
  printf '%s\t%d\t%d\t%d\n' "$(basename "$f")" "$qv" "$qp" "$mu"
done
awk -v a="$total_qv" -v b="$total_qpdf" -v c="$total_mutool" 'BEGIN {
  printf "total\tqv=%dms qpdf=%dms mutool=%dms\tqv/qpdf=%.2f qv/mutool=%.2f\n",
         a, b, c, (b ? a / b : 0), (c ? a / c : 0) }'

# A generated file of about 100 MB: one page and many small objects, classic table.
big="$work/big.pdf"
python3 - "$big" <<'PY'
import sys
n = 820_000
out = open(sys.argv[1], "wb")
offs = []
def w(b):
    out.write(b)
pos = 0
head = b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"
w(head); pos = len(head)
objs = [b"<</Type /Catalog/Pages 2 0 R/Extra 4 0 R>>",
        b"<</Type /Pages/Kids [3 0 R]/Count 1>>",
        b"<</Type /Page/Parent 2 0 R/MediaBox [0 0 612 792]>>",
        b"[" + b" ".join(b"%d 0 R" % i for i in range(5, 5 + 1000)) + b"]"]
for i in range(n):
    objs.append(b"<</Kind /Filler/Index %d/Text (object number %d of the generated file)>>" % (i, i))
for i, o in enumerate(objs, 1):
    offs.append(pos)
    b = b"%d 0 obj\n" % i + o + b"\nendobj\n"
    w(b); pos += len(b)
x = pos
w(b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1))
w(b"".join(b"%010d 00000 n \n" % o for o in offs))
w(b"trailer\n<</Size %d/Root 1 0 R>>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, x))
PY
size=$(stat -c %s "$big")
echo "generated: $size bytes"
"$bench" save --incremental --touch "$big" "$work/big-inc.pdf"
echo "incremental save, one changed object: $(ms "$bench" save --incremental --touch "$big" "$work/big-inc.pdf") ms wall (open included)"
echo "qpdf full rewrite of the same file: $(ms qpdf "$big" "$work/big-qpdf.pdf") ms wall"

# A generated file of 200,000 small objects packed in object streams of 100 to 200 objects, which
# index arrays list every 1,000th object at a time: a full rewrite reads every object twice in an
# order that strides across the streams.
packed="$work/packed.pdf"
python3 - "$packed" <<'PY'
import sys, zlib
n, k, first = 200_000, 1_000, 10
out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
rows = {}
def direct(num, body):
    rows[num] = (1, len(out), 0)
    out.extend(b"%d 0 obj\n" % num + body + b"\nendobj\n")
packed = {first + i: b"<</Kind /Filler/Index %d/Text (object number %d of the generated file)>>"
          % (i, i) for i in range(n)}
for j in range(k):
    packed[first + n + j] = b"[" + b" ".join(b"%d 0 R" % (first + j + m * k)
                                             for m in range(n // k)) + b"]"
direct(1, b"<</Type /Catalog/Pages 2 0 R/Extra 4 0 R>>")
direct(2, b"<</Type /Pages/Kids [3 0 R]/Count 1>>")
direct(3, b"<</Type /Page/Parent 2 0 R/MediaBox [0 0 612 792]>>")
direct(4, b"[" + b" ".join(b"%d 0 R" % (first + n + j) for j in range(k)) + b"]")
nums = sorted(packed)
stream = nums[-1] + 1
i = s = 0
while i < len(nums):
    batch = nums[i:i + (100, 150, 200, 125, 175)[s % 5]]
    s += 1
    i += len(batch)
    head = body = b""
    for idx, num in enumerate(batch):
        head += b"%d %d " % (num, len(body))
        body += packed[num] + b"\n"
        rows[num] = (2, stream, idx)
    data = zlib.compress(head + body)
    direct(stream, b"<</Type /ObjStm/N %d/First %d/Filter /FlateDecode/Length %d>>\nstream\n"
           % (len(batch), len(head), len(data)) + data + b"\nendstream")
    stream += 1
x = len(out)
rows[stream] = (1, x, 0)
rows[0] = (0, 0, 65535)
raw = b"".join(bytes([t]) + f2.to_bytes(4, "big") + f3.to_bytes(2, "big")
               for t, f2, f3 in (rows.get(num, (0, 0, 0)) for num in range(stream + 1)))
data = zlib.compress(raw)
out.extend(b"%d 0 obj\n<</Type /XRef/Size %d/W [1 4 2]/Root 1 0 R/Filter /FlateDecode/Length %d>>"
           b"\nstream\n" % (stream, stream + 1, len(data)) + data +
           b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % x)
open(sys.argv[1], "wb").write(out)
PY
echo "generated: $(stat -c %s "$packed") bytes, 200,000 objects in object streams"
for mode in --full "--full --compact"; do
  # shellcheck disable=SC2086
  line=$("$bench" save $mode "$packed" "$work/packed-out.pdf")
  echo "qv-bench save $mode: ${line##*$'\t'} (writer alone)"
done
echo "qpdf full rewrite of the same file: $(ms qpdf "$packed" "$work/packed-qpdf.pdf") ms wall"
