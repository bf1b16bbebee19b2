#!/usr/bin/env bash
# The plug-in's window in jalv's GTK front end, on a virtual display (see with-xvfb.sh) and a
# private JACK server (dummy backend): jalv embeds our window at its stored size, it draws the
# title bar, body and panels in their colours where they belong, a screenshot is kept, and
# jalv quits cleanly when its window is closed, with no error in its output.
# Usage: jalv-window.sh LV2_DIR PLUGIN_URI XPROBE OUTPUT_DIR. Exit 77 (skipped) without jalv.gtk3 or JACK.
set -uo pipefail

lv2_dir="$(cd "$1" && pwd)" || { echo "no LV2 folder at $1"; exit 1; }
uri="$2"; probe="$3"; out="$4"
mkdir -p "$out"

for tool in jackd jalv.gtk3 jack_wait; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (packages jalv and jackd2)"
    exit 77
  fi
done

source "$(dirname "${BASH_SOURCE[0]}")/jack-private-server.sh"
work="$(mktemp -d)"
server="kvz-jalvwin-$$-$RANDOM"
# No accessibility bus on a test display.
export NO_AT_BRIDGE=1
jackd_pid=""; jalv_pid=""

cleanup()
{
  stopProcess "$jalv_pid"
  stopProcess "$jackd_pid"
  removeJackLeftovers "$server"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail()
{
  echo "FAIL: $*"
  for log in jackd jalv; do
    [ -s "$work/$log.log" ] && { echo "--- $log.log"; tail -n 40 "$work/$log.log"; }
  done
  exit 1
}

startPrivateJack "$server" "$work/jackd.log" --no-realtime || fail "the JACK server did not come up"

LV2_PATH="$lv2_dir" jalv.gtk3 -n kvzwin "$uri" >"$work/jalv.log" 2>&1 &
jalv_pid=$!

# Our window, embedded: an X window of the editor's size inside jalv's.
found="$("$probe" find-size 1126 432 60)" || fail "no window of 1126x432 appeared"
read -r id _ _ _ _ <<<"$found"
host="$("$probe" find-name "KV-ZENTRA" 60)" || fail "jalv's own window did not appear"
read -r host_id _ _ _ _ <<<"$host"
[ "$host_id" != "$id" ] || fail "our window is not embedded in jalv's"

pixels=("5,20,5c5c5c,0" "600,40,1f1f1f,0" "2,200,232323,0" "2,427,232323,0")
# Bounds on a busy machine, where drawing and quitting wait for the CPU: a minute each.
drawn=1 deadline=$(( SECONDS + 60 ))
while [ "$SECONDS" -lt "$deadline" ]; do
  "$probe" check "$id" 0 0 "${pixels[@]}" >/dev/null && { drawn=0; break; }
  sleep 0.1
done
"$probe" check "$id" 0 0 "${pixels[@]}"
"$probe" shot "$id" "$out/window-jalv-1126x432.png"
"$probe" shot "$host_id" "$out/window-jalv-host.png"
[ "$drawn" -eq 0 ] || fail "our window's colours are not where they belong"

kill -0 "$jalv_pid" 2>/dev/null || fail "jalv exited"
"$probe" close "$host_id"
rc="" deadline=$(( SECONDS + 60 ))
while [ "$SECONDS" -lt "$deadline" ]; do
  if ! kill -0 "$jalv_pid" 2>/dev/null; then wait "$jalv_pid"; rc=$?; break; fi
  sleep 0.1
done
[ -n "$rc" ] || fail "jalv still running 60 s after its window was closed (state $(ps -o stat= -p "$jalv_pid"))"
jalv_pid=""
[ "$rc" -eq 0 ] || fail "jalv exited with $rc"
if grep -inE "error|critical|assert|warning" "$work/jalv.log"; then fail "jalv reported the above"; fi
echo "jalv embedded the window and quit cleanly"
