#!/usr/bin/env bash
# CTest fixture: starts a virtual X server for the toolkit's X11 tests and stops it again.
#   xvfb.sh start STATE   writes "DISPLAY PID" to STATE, or "skip" when Xvfb is missing
#                         (an error under CI=true, where the X11 tests must run)
#   xvfb.sh stop STATE    ends the server named in STATE
set -euo pipefail
cmd=$1
state=$2
case "$cmd" in
start)
  if ! command -v Xvfb >/dev/null 2>&1; then
    if [ "${CI:-}" = "true" ]; then
      echo "xvfb.sh: Xvfb is not installed (scripts/setup installs it); the X11 tests cannot run" >&2
      exit 1
    fi
    echo "skip" >"$state"
    echo "xvfb.sh: Xvfb is not installed; the X11 tests will be skipped" >&2
    exit 0
  fi
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  # -displayfd picks a free display number and writes it to the descriptor once ready.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  pid=$!
  display=""
  if ! read -r -t 30 display <"$fifo"; then
    rm -f "$fifo"
    kill "$pid" 2>/dev/null || true
    echo "xvfb.sh: Xvfb did not start within 30 s" >&2
    exit 1
  fi
  rm -f "$fifo"
  echo ":$display $pid" >"$state"
  ;;
stop)
  if [ -f "$state" ]; then
    read -r display pid <"$state" || true
    if [ "${display:-skip}" != "skip" ] && [ -n "${pid:-}" ]; then
      kill "$pid" 2>/dev/null || true
    fi
    rm -f "$state"
  fi
  ;;
*)
  echo "usage: xvfb.sh start|stop STATE" >&2
  exit 2
  ;;
esac
