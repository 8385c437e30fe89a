#!/usr/bin/env bash
# Signing side by side with `pdfsig -add-signature`, one run of each per file, with the same
# RSA-2048 key: ours from a PKCS #12 file, the peer's imported into an NSS database. Prints
# both times, their ratio and our peak memory.
#
#   bench/compare-sign.sh [FILE...]   (default: perf/pdf-spec-1-100.pdf and long/pgfmanual.pdf)
#   QV_BENCH=path/to/qv-bench         (default: build/release/bench/qv-bench)
#
# The key, certificate and database are made here for the run and removed after it. The peer
# writes adbe.pkcs7.detached (its -etsi is not available when adding a signature); the CMS is
# of the same size and work either way.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bench=${QV_BENCH:-$here/build/release/bench/qv-bench}
corpus=${QV_CORPUS_DIR:-$here/../shared/corpus}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ $# -eq 0 ]; then
  files=("$corpus/perf/pdf-spec-1-100.pdf" "$corpus/long/pgfmanual.pdf")
else
  files=("$@")
fi

password=bench-only
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" \
  -days 30 -subj "/CN=Bench Signer" -addext keyUsage=digitalSignature,nonRepudiation \
  >/dev/null 2>&1
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -name bench \
  -passout "pass:$password" -out "$work/id.p12"
mkdir "$work/nss"
certutil -N -d "sql:$work/nss" --empty-password
pk12util -i "$work/id.p12" -d "sql:$work/nss" -W "$password" >/dev/null

ms() { # elapsed milliseconds of a command, its output discarded
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000000 ))
}

printf 'file\tqv_ms\tpdfsig_ms\tqv/pdfsig\tqv_rss_kb\n'
for f in "${files[@]}"; do
  rm -f "$work/peer.pdf"
  qv=$(QV_BENCH_ID_PASSWORD=$password ms "$bench" sign --id "$work/id.p12" --out "$work/qv.pdf" "$f")
  rss=$(QV_BENCH_ID_PASSWORD=$password "$bench" sign --id "$work/id.p12" "$f" 2>&1 |
          sed -n 's/.*rss_kb=\([0-9]*\).*/\1/p' | head -1)
  peer=$(ms pdfsig -add-signature -nssdir "sql:$work/nss" -nick bench "$f" "$work/peer.pdf")
  awk -v f="$(basename "$f")" -v a="$qv" -v b="$peer" -v r="${rss:-0}" \
    'BEGIN { printf "%s\t%d\t%d\t%.2f\t%s\n", f, a, b, (b ? a / b : 0), r }'
done
