#!/usr/bin/env bash
# Downloading a 512 MiB file of random bytes from a local HTTPS server through
# `qv-bench update-download` (the updater's download: partial file, SHA-256 check, rename) side by
# side with `curl -s --cacert CA -o F URL && sha256sum F` against the same server, in one run; the
# target is a ratio within 1.2.
#
#   bench/compare-update.sh [FOLDER]   (where the files go; default: a new folder in /tmp)
#   QV_BENCH=path/to/qv-bench          (default: build/release/bench/qv-bench)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bench=${QV_BENCH:-$here/build/release/bench/qv-bench}
work=$(mktemp -d "${1:-/tmp}/qv-update-XXXXXX")
server=
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

sh "$here/testing/pki/make_pki.sh" "$work/pki" tls >/dev/null
head -c $((512 * 1024 * 1024)) /dev/urandom >"$work/release.bin"
size=$(stat -c %s "$work/release.bin")
sha=$(sha256sum "$work/release.bin" | cut -d' ' -f1)

"$bench" update-serve --cert "$work/pki/tls-server.pem" --key "$work/pki/tls-server.key" \
  --port-file "$work/port" "$work/release.bin" &
server=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
url="https://127.0.0.1:$(cat "$work/port")/release.bin"

ms() { # elapsed milliseconds of a command, its output discarded
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000000 ))
}
peer() { curl -s --cacert "$work/pki/root.pem" -o "$work/curl.bin" "$url" && sha256sum "$work/curl.bin"; }

# The file is read once first so that neither side pays for bringing it into the page cache.
cat "$work/release.bin" >/dev/null
qv=$(ms "$bench" update-download --ca "$work/pki/root.pem" --size "$size" --sha256 "$sha" \
  "$url" "$work/qv.bin")
cmp -s "$work/release.bin" "$work/qv.bin" || { echo "qv-bench downloaded different bytes" >&2; exit 1; }
rm -f "$work/qv.bin"
cu=$(ms peer)
cmp -s "$work/release.bin" "$work/curl.bin" || { echo "curl downloaded different bytes" >&2; exit 1; }
awk -v a="$qv" -v b="$cu" 'BEGIN {
  printf "update-download=%dms curl+sha256sum=%dms\tratio=%.2f (target <= 1.20)\n", a, b, (b ? a / b : 0) }'
