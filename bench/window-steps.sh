# The steps of a window benchmark, sourced by the *-window.sh scripts: requests over the UI
# control channel, waiting for the window to settle, and each step's frames from the toolkit's
# frame-time log. start_display makes `work` (the script's folder: control.json and the window's
# log), starts an X server of its own and points DISPLAY and HOME there; the script sets `pid`
# to the window's process, and may set `shots` (a folder for a screenshot after each step) and
# `over_ms` (the frame time a step counts frames over; 100 unless set).

start_display() {
  work="$(mktemp -d)"
  chmod 700 "$work"
  pid="" xpid=""
  trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$xpid" ] && kill "$xpid" 2>/dev/null; rm -rf "$work"' EXIT
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 2>/dev/null 3>"$work/display" &
  xpid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -n1 "$work/display")"
  export HOME="$work/home" XDG_DATA_HOME="$work/home/data" ASAN_OPTIONS=detect_leaks=0
  mkdir -p "$HOME"
}

# One connection to the control channel; each argument is a JSON request, answered in turn;
# the last answer's result is printed.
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
answer = {}
for i, text in enumerate(sys.argv[2:], 1):
    req = json.loads(text)
    answer = call(i, req["method"], req.get("params", {}))
    if "error" in answer:
        print("error:", req["method"], answer["error"], file=sys.stderr)
        sys.exit(1)
    time.sleep(0.3)
print(json.dumps(answer.get("result", {})))
PY
}
# Waits until no frame was logged for `quiet` seconds (at most `limit`).
settle() {
  local quiet="$1" limit="$2" last now same=0 t=0
  last=$(wc -l <"$work/log")
  while [ "$t" -lt $((limit * 10)) ]; do
    sleep 0.1; t=$((t + 1))
    now=$(wc -l <"$work/log")
    if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; last="$now"; fi
    [ "$same" -ge $((quiet * 10)) ] && return 0
  done
}
report() {
  local name="$1" from="$2"
  tail -n +"$from" "$work/log" | sed -n 's/.*pass [0-9]* took \([0-9.]*\) ms.*/\1/p' >"$work/times"
  local n max over
  n=$(wc -l <"$work/times")
  max=$(sort -n "$work/times" | tail -n1)
  over=$(awk -v limit="${over_ms:-100}" '$1 > limit' "$work/times" | wc -l)
  printf '%-12s frames=%-5s longest_ms=%-8s over_%sms=%s\n' "$name" "$n" "${max:-0}" "${over_ms:-100}" "$over"
}
step() {
  local name="$1"; shift
  local from=$(($(wc -l <"$work/log") + 1))
  "$@" >/dev/null || echo "$name: a request was refused" >&2
  settle 3 180
  report "$name" "$from"
  [ -n "$shots" ] && import -window root "$shots/$name.png"
  return 0
}
key() { rpc "{\"method\":\"ui.key\",\"params\":{\"key\":\"$1\",\"modifiers\":[$2]}}"; }
# Asks the window to quit and answers its prompt, if any, "Don't save"; kills it when it stays.
quit_window() {
  kill -TERM "$pid"
  sleep 2
  rpc '{"method":"ui.click","params":{"label":"Don'"'"'t save"}}' >/dev/null 2>&1 || true
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
}
