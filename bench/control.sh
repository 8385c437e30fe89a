#!/usr/bin/env bash
# The UI control channel from outside: 200 ui.state round trips over one connection, 200
# through quorvant-cli processes (a process each), and 20 full-window ui.screenshot answers
# beside 20 `import -window ID png:-` of the same window in the same run. Median and worst in
# milliseconds; the screenshot line adds the ratio of the medians (ours waits for a frame,
# encodes the PNG and carries it as Base64).
#
#   bench/control.sh [FILE]          (default: the corpus's pdfjs/tracemonkey.pdf)
#   QV_BUILD=path/to/build           (default: build/release)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${QV_BUILD:-$here/build/release}
corpus=${QV_CORPUS_DIR:-$here/../shared/corpus}
file=${1:-$corpus/pdfjs/tracemonkey.pdf}
qv=$build/apps/quorvant/quorvant
cli=$build/apps/quorvant-cli/quorvant-cli
work=$(mktemp -d)
chmod 700 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3> "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 2>/dev/null &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/displayfd" ] && break; sleep 0.1; done
export DISPLAY=:$(head -1 "$work/displayfd")
export HOME=$work/home XDG_DATA_HOME=$work/home/data ASAN_OPTIONS=detect_leaks=0
mkdir -p "$HOME"

control=$work/control.json
"$qv" --control "$control" "$file" > "$work/out" 2> "$work/err" &
qv_pid=$!
pids+=("$qv_pid")
for _ in $(seq 600); do
  "$cli" ui --control "$control" state > /dev/null 2>&1 && break
  sleep 0.1
done
# Until the page has been drawn and every render it asked for has arrived.
for _ in $(seq 600); do
  "$cli" ui --control "$control" state | python3 -c '
import json, sys
a = json.load(sys.stdin)["active"]
ok = a and a["pages_on_screen"] and a["raster_memory"]["pending_requests"] == 0
sys.exit(0 if ok else 1)' && break
  sleep 0.1
done
window=$(xdotool search --onlyvisible --pid "$qv_pid" | head -1)

stats() { # name, then milliseconds one per line on stdin
  sort -n | awk -v name="$1" '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%s\tn=%d\tmedian_ms=%.2f\tworst_ms=%.2f\n", name, NR, m, v[NR] }'
}

# One connection: the channel's own framing, spoken by a small client.
python3 - "$control" > "$work/rpc" <<'PY'
import base64, json, socket, sys, time
c = json.load(open(sys.argv[1]))
s = socket.create_connection(("127.0.0.1", c["port"]))
f = s.makefile("rwb")
n = 0
def call(method, params=None):
    global n
    n += 1
    msg = {"jsonrpc": "2.0", "id": n, "method": method}
    if params is not None:
        msg["params"] = params
    f.write((json.dumps(msg) + "\n").encode()); f.flush()
    return json.loads(f.readline())
call("auth", {"token": c["token"]})
for _ in range(200):
    t = time.perf_counter(); call("ui.state"); print("state", (time.perf_counter() - t) * 1000)
for _ in range(20):
    t = time.perf_counter(); r = call("ui.screenshot")
    base64.b64decode(r["result"]["png_base64"])
    print("shot", (time.perf_counter() - t) * 1000)
PY
grep '^state' "$work/rpc" | cut -f2 -d' ' | stats "ui.state, one connection"

for _ in $(seq 200); do
  t0=$(date +%s%N)
  "$cli" ui --control "$control" state > /dev/null
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000 )) | awk '{ print $1 / 1000 }'
done | stats "ui.state, quorvant-cli processes"

grep '^shot' "$work/rpc" | cut -f2 -d' ' > "$work/ours"
for _ in $(seq 20); do
  t0=$(date +%s%N)
  import -window "$window" png:- > /dev/null
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000 )) | awk '{ print $1 / 1000 }'
done > "$work/theirs"
ours=$(stats "ui.screenshot, one connection" < "$work/ours")
theirs=$(stats "import -window ID png:-" < "$work/theirs")
echo "$ours"
echo "$theirs"
om=$(sed -n 's/.*median_ms=\([0-9.]*\).*/\1/p' <<<"$ours")
tm=$(sed -n 's/.*median_ms=\([0-9.]*\).*/\1/p' <<<"$theirs")
awk -v a="$om" -v b="$tm" 'BEGIN { printf "screenshot ratio (ours / import)\t%.2f\n", a / b }'
"$cli" ui --control "$control" quit > /dev/null || true
