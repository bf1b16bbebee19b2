#!/usr/bin/env bash
# Runs a command on a private virtual X display of its own (any free display number, so tests
# may run side by side), with HOME, XDG_* and LV2_PATH in a temporary folder and KVZ_XVFB=1, so
# that tests needing real windows run instead of skipping.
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
# running meanwhile would connect to this server. A socket at the number may be another
# server's: Xvfb writes the number to -displayfd once it listens itself, and exits without it
# when the number is taken, and then another number is tried.
display=""
for _ in $(seq 50); do
  n=$(( 100 + RANDOM % 800 ))
  rm -f "$work/displayfd"; mkfifo "$work/displayfd" || exit 1
  Xvfb ":$n" -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset -auth /dev/null \
       3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  # Ends at the number or at Xvfb's exit (end of file); the limit only guards against a hang.
  ready=""
  read -r -t 120 ready <"$work/displayfd"
  if [ "$ready" = "$n" ] && kill -0 "$xvfb_pid" 2>/dev/null; then display="$n"; break; fi
  kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; xvfb_pid=""
done
[ -n "$display" ] || { cat "$work/xvfb.log"; echo "Xvfb did not start"; exit 1; }

# No window manager runs here, so the atoms that JUCE 7 only looks up (WM_PROTOCOLS, WM_STATE,
# _NET_WM_WINDOW_TYPE, ...) would not exist and its first window would die of an X error; they
# are made first, on a server that keeps them (-noreset).
for atom in WM_PROTOCOLS WM_STATE WM_CHANGE_STATE WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING \
            _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO _NET_WM_STATE \
            _NET_WM_STATE_HIDDEN _NET_WM_STATE_FULLSCREEN _NET_FRAME_EXTENTS _NET_WORKAREA _MOTIF_WM_HINTS \
            _NET_WM_ALLOWED_ACTIONS _NET_WM_ACTION_MOVE _NET_WM_ACTION_RESIZE _NET_WM_ACTION_MINIMIZE \
            _NET_WM_ACTION_CLOSE _NET_WM_ACTION_FULLSCREEN; do
  DISPLAY=":$display" xprop -root -f "KVZ_$atom" 32a -set "KVZ_$atom" "$atom" || { echo "xprop failed"; exit 1; }
done

# A GTK host would open its window on the desktop's Wayland display instead.
unset WAYLAND_DISPLAY
HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" LV2_PATH="$work/lv2" \
  KVZ_XVFB=1 DISPLAY=":$display" "$@"
