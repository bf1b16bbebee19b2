#!/usr/bin/env bash
# Runs a command on a private virtual X display of its own (any free display number, so tests
# may run side by side), with HOME, XDG_* and LV2_PATH in a temporary folder.
# Usage: with-xvfb.sh WIDTHxHEIGHT COMMAND [ARGS...]. Exit status: the command's.
set -uo pipefail
screen="$1"; shift

work="$(mktemp -d)"
mkdir -p "$work/home" "$work/config" "$work/data" "$work/lv2"
xvfb_pid=""
cleanup()
{
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Not :0 and the like: JUCE falls back to ":0.0" when DISPLAY is unset, and headless tests
# running meanwhile would connect to this server. Xvfb refuses a number in use; try another.
display=""
for _ in $(seq 50); do
  n=$(( 100 + RANDOM % 800 ))
  Xvfb ":$n" -screen 0 "${screen}x24" -nolisten tcp -noreset -auth /dev/null >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 200); do
    [ -S "/tmp/.X11-unix/X$n" ] && { sleep 0.2; break; }
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$xvfb_pid" 2>/dev/null && [ -S "/tmp/.X11-unix/X$n" ]; then display="$n"; break; fi
  kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; xvfb_pid=""
done
[ -n "$display" ] || { cat "$work/xvfb.log"; echo "Xvfb did not start"; exit 1; }

HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" LV2_PATH="$work/lv2" \
  DISPLAY=":$display" "$@"
