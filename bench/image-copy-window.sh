#!/usr/bin/env bash
# Copying a 4,000 × 4,000 Flate image in a real window under Xvfb, driven through the control
# channel: a PDF made with img2pdf from a generated PNG (ImageMagick's plasma, so it compresses
# like a photograph), "Edit text & images", the page fitted, the picture clicked, and from its
# context menu "Copy Image" (pixels) and then "Copy Image in Original Format" (a file). For each
# copy it prints the time from the click to the toast that says it is done, and from the
# toolkit's frame-time log ("pass N took M ms") the frames drawn meanwhile, the longest, and how
# many took over 100 ms.
#
#   bench/image-copy-window.sh [BUILD]     BUILD: a release build tree (default build/release)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
exe="$build/apps/quorvant/quorvant"
cli="$build/apps/quorvant-cli/quorvant-cli"

work="$(mktemp -d)"
pid="" xpid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$xpid" ] && kill "$xpid" 2>/dev/null; rm -rf "$work"' EXIT
convert -seed 7 -size 4000x4000 plasma:fractal -depth 8 "$work/big.png"
img2pdf "$work/big.png" -o "$work/big.pdf"

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 2>/dev/null 3>"$work/display" &
xpid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
mkdir -p "$work/home"
HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" \
  QUORVANT_LOG="warn,quorvant_toolkit::frame=debug" \
  "$exe" --control "$work/control.json" 2>"$work/log" >/dev/null &
pid=$!
ui() { "$cli" ui --control "$work/control.json" "$@"; }
field() { python3 -c "import json,sys; s=json.load(sys.stdin); print($1)"; }
for _ in $(seq 300); do [ -f "$work/control.json" ] && ui state >/dev/null 2>&1 && break; sleep 0.1; done

ui open "$work/big.pdf" >/dev/null
for _ in $(seq 300); do ui state | grep -q '"pages_on_screen":\[{' && break; sleep 0.1; done
ui command edit.edit_text >/dev/null
ui key 0 --modifiers cmd >/dev/null
sleep 3
# The picture fills the page: its centre is the page's.
read -r x y < <(ui state | python3 -c "import json,sys; r=json.load(sys.stdin)['active']['pages_on_screen'][0]['rect']; print(round((r[0]+r[2])/2), round((r[1]+r[3])/2))")

copy() {
  local label="$1" from t0 t1 toast=""
  ui click "$x" "$y" >/dev/null
  sleep 1
  ui click "$x" "$y" --button secondary >/dev/null
  sleep 1
  from=$(($(wc -l <"$work/log") + 1))
  t0=$(date +%s%N)
  ui click --label "$label" >/dev/null
  # A toast that says the copy ended and came after the click.
  for _ in $(seq 1200); do
    toast=$(ui state | field "(s['toast'] or {}).get('text', '') if (s['toast'] or {}).get('age', 1e9) * 1e9 < $(date +%s%N) - $t0 else ''")
    case "$toast" in *"has been copied"*|*"Couldn't"*) break ;; esac
    sleep 0.05
  done
  t1=$(date +%s%N)
  sleep 1
  tail -n +"$from" "$work/log" | sed -n 's/.*pass [0-9]* took \([0-9.]*\) ms.*/\1/p' >"$work/times"
  printf '%-32s click_to_toast_ms=%-6s frames=%-4s longest_ms=%-7s over_100ms=%s  (%s)\n' \
    "$label" $(((t1 - t0) / 1000000)) "$(wc -l <"$work/times")" \
    "$(sort -n "$work/times" | tail -n1)" "$(awk '$1 > 100' "$work/times" | wc -l)" "$toast"
}
copy "Copy Image"
copy "Copy Image in Original Format"
ui quit >/dev/null 2>&1 || true
