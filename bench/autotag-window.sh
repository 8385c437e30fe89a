#!/usr/bin/env bash
# "Automatically tag PDF" in the window under its own Xvfb, driven through quorvant-cli ui: runs
# a11y.autotag on a copy of FILE, prints the state (right panel, toast) and the longest frame
# from the toolkit's frame log while it ran, and takes a screenshot (OUT/after.png). With
# "save" it then saves (OUT/tagged.pdf), runs the command again (refused), undoes and saves
# again (OUT/undone.pdf).
#
#   bench/autotag-window.sh BUILD FILE OUT [save]
set -uo pipefail
build=$1; file=$2; out=$3
qv=$build/apps/quorvant/quorvant; cli=$build/apps/quorvant-cli/quorvant-cli
mkdir -p "$out"; work=$(mktemp -d); chmod 700 "$work"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/disp" 2>/dev/null &
xpid=$!
for _ in $(seq 100); do [ -s "$work/disp" ] && break; sleep 0.1; done
export DISPLAY=:$(head -1 "$work/disp")
export HOME=$work/home XDG_DATA_HOME=$work/home/data ASAN_OPTIONS=detect_leaks=0
mkdir -p "$HOME"
copy="$out/$(basename "$file")"; cp "$file" "$copy"; chmod u+w "$copy"
ctl=$work/control.json
QUORVANT_LOG="warn,quorvant*=info,quorvant_toolkit::frame=debug" "$qv" --control "$ctl" "$copy" >"$out/qv.out" 2>"$out/qv.log" &
pid=$!
ui() { "$cli" ui --control "$ctl" "$@"; }
for _ in $(seq 600); do ui state >/dev/null 2>&1 && break; sleep 0.1; done
for _ in $(seq 600); do ui state | python3 -c 'import json,sys; a=json.load(sys.stdin)["active"]; sys.exit(0 if a and a["pages_on_screen"] else 1)' && break; sleep 0.1; done
sleep 1
state() { ui state > "$out/state.json"; python3 -c "import json;s=json.load(open('$out/state.json'));print('right_panel=',s['right_panel'],'toast=',s['toast'],'progress=',s['progress'])"; }
echo "== $(basename "$file")"
from=$(($(wc -l <"$out/qv.log") + 1))
ui command a11y.autotag; echo "rc=$?"
for _ in $(seq 100); do sleep 0.2; ui state | python3 -c 'import json,sys; s=json.load(sys.stdin); sys.exit(0 if s["right_panel"]=="Tags" or s["toast"] else 1)' && break; done
sleep 1
state
tail -n +"$from" "$out/qv.log" | sed -n 's/.*pass [0-9]* took \([0-9.]*\) ms.*/\1/p' | sort -n | tail -1 | sed 's/^/longest_frame_ms=/'
ui screenshot --out "$out/after.png" >/dev/null 2>&1 || ui screenshot > "$out/after.json" 2>&1
if [ "${4:-}" = save ]; then
  ui command file.save; sleep 3
  cp "$copy" "$out/tagged.pdf"
  ui command a11y.autotag; sleep 2; state
  ui command edit.undo; sleep 2
  ui command file.save; sleep 3
  cp "$copy" "$out/undone.pdf"
fi
kill $pid; wait $pid 2>/dev/null; kill $xpid; rm -rf "$work"
