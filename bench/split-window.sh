#!/usr/bin/env bash
# The Split command in a real window under Xvfb on a long document (long/pgfmanual.pdf): the
# dialog opened and filled in through the UI control channel (every N pages), the folder
# chosen, and the parts written. The file dialog is a stand-in zenity on PATH that records its
# arguments and answers with the folder: the real one starts in its recent files under Xvfb,
# where a typed path is not taken. From the toolkit's
# frame-time log ("pass N took M ms") it prints the frames drawn from the click on "Split" to
# the "Wrote …" notice, the longest and how many took over 100 ms, whether the progress notice
# showed, and the parts with the result of qpdf --check on each. Screenshots go to SHOTS.
#
#   bench/split-window.sh [--shots DIR] [--every N] [FILE]
#   QV_BUILD=path/to/build (default: build/release)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QV_BUILD:-$root/build/release}"
exe="$build/apps/quorvant/quorvant"
corpus="${QV_CORPUS_DIR:-$root/../shared/corpus}"
shots="" every=100
while [ $# -gt 0 ]; do
  case "$1" in
    --shots) shots="$2"; mkdir -p "$shots"; shift 2 ;;
    --every) every="$2"; shift 2 ;;
    *) break ;;
  esac
done
file="${1:-$corpus/long/pgfmanual.pdf}"

work="$(mktemp -d)"
chmod 700 "$work"
pid="" xpid=""
trap 'kill "$pid" 2>/dev/null || true; kill "$xpid" 2>/dev/null || true; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 2>/dev/null 3>"$work/display" &
xpid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" ASAN_OPTIONS=detect_leaks=0
mkdir -p "$HOME" "$work/parts" "$work/bin"
cat >"$work/bin/zenity" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >"$work/zenity-args"
printf '%s\n' "$work/parts"
EOF
chmod +x "$work/bin/zenity"
export PATH="$work/bin:$PATH"
name="$(basename "$file")"
cp "$file" "$work/$name"

QUORVANT_LOG="warn,quorvant*=info,quorvant_toolkit::frame=debug" \
  "$exe" --control "$work/control.json" "$work/$name" 2>"$work/log" >/dev/null &
pid=$!

# One connection to the control channel; each argument is a JSON request, answered in turn.
rpc() {
  python3 - "$work/control.json" "$@" <<'PY'
import json, socket, sys, time
c = json.load(open(sys.argv[1]))
s = socket.create_connection(("127.0.0.1", c["port"]))
f = s.makefile("rwb")
def call(n, method, params):
    f.write((json.dumps({"jsonrpc": "2.0", "id": n, "method": method, "params": params}) + "\n").encode())
    f.flush()
    return json.loads(f.readline())
call(0, "auth", {"token": c["token"]})
for i, text in enumerate(sys.argv[2:], 1):
    req = json.loads(text)
    answer = call(i, req["method"], req.get("params", {}))
    if "error" in answer:
        print("error:", req["method"], answer["error"], file=sys.stderr)
        sys.exit(1)
    time.sleep(0.3)
PY
}
for _ in $(seq 600); do [ -s "$work/control.json" ] && rpc '{"method":"ui.state"}' 2>/dev/null && break; sleep 0.2; done
# Until the first page shows and its renders have come.
for _ in $(seq 600); do
  python3 - "$work/control.json" <<'PY' && break
import json, socket, sys
c = json.load(open(sys.argv[1]))
s = socket.create_connection(("127.0.0.1", c["port"]))
f = s.makefile("rwb")
for n, (m, p) in enumerate([("auth", {"token": c["token"]}), ("ui.state", {})]):
    f.write((json.dumps({"jsonrpc": "2.0", "id": n, "method": m, "params": p}) + "\n").encode()); f.flush()
    a = json.loads(f.readline())
act = a["result"]["active"]
sys.exit(0 if act and act["pages_on_screen"] and act["raster_memory"]["pending_requests"] == 0 else 1)
PY
  sleep 0.2
done

rpc '{"method":"ui.command","params":{"id":"page.split"}}' \
    '{"method":"ui.focus","params":{"label":"Pages per file"}}' \
    '{"method":"ui.key","params":{"key":"a","modifiers":["ctrl"]}}' \
    "{\"method\":\"ui.type\",\"params\":{\"text\":\"$every\"}}" \
    '{"method":"ui.key","params":{"key":"Tab"}}'
sleep 1
[ -n "$shots" ] && import -window root "$shots/split-dialog.png"
from=$(($(wc -l <"$work/log") + 1))
rpc '{"method":"ui.click","params":{"label":"Split"}}'
sleep 1.5
[ -n "$shots" ] && import -window root "$shots/split-running.png"

# The stand-in file dialog answers at once; it saw the dialog's title.
for _ in $(seq 900); do [ -s "$work/zenity-args" ] && break; sleep 0.2; done
grep -q "Choose a folder for the split files" "$work/zenity-args" && echo "folder dialog: titled" || echo "folder dialog: not asked"
for _ in $(seq 600); do
  grep -q "toast: Wrote \|toast: Couldn't" "$work/log" && break
  sleep 0.2
done
[ -n "$shots" ] && import -window root "$shots/split-done.png"
tail -n +"$from" "$work/log" | sed -n 's/.*pass [0-9]* took \([0-9.]*\) ms.*/\1/p' >"$work/times"
n=$(wc -l <"$work/times")
max=$(sort -n "$work/times" | tail -n1)
over=$(awk '$1 > 100' "$work/times" | wc -l)
printf 'split frames=%s longest_ms=%s over_100ms=%s\n' "$n" "${max:-0}" "$over"
grep -o "toast: Splitting [^ ]*\|toast: Wrote .*\|toast: Couldn't.*" "$work/log" | head -n 3 || true
parts=0 bad=0
for p in "$work/parts"/*.pdf; do
  [ -e "$p" ] || continue
  parts=$((parts + 1))
  qpdf --check "$p" >/dev/null 2>&1 || bad=$((bad + 1))
done
echo "parts=$parts qpdf_check_failures=$bad"
ls "$work/parts" | head -n 3
kill -TERM "$pid"; wait "$pid" 2>/dev/null || true
