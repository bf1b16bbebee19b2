#!/usr/bin/env bash
# The LV2 plug-in in a real host: jalv's console front end on a private JACK server (dummy
# backend, 48 kHz, 256 frames), jack_transport as timebase master, jack_midi_dump recording
# the plug-in's MIDI output. jalv sends time:frame, tempo and speed but no time:beat, so the
# notes only come when the plug-in derives its position from the sample time.
#
# Checks: no Note On while the transport is stopped; 1/16 notes at 120 bpm while it rolls,
# 6000 frames apart; 12000 frames apart after a change to 60 bpm (the distances only when the
# server saw no xrun); none after a stop; jalv still running and leaving cleanly.
# Usage: jalv-smoke.sh LV2_DIR PLUGIN_URI. Exit 77 (skipped) when a tool is not installed.
set -uo pipefail

lv2_dir="$(cd "$1" && pwd)" || { echo "no LV2 folder at $1"; exit 1; }
uri="$2"

for tool in jackd jalv jack_transport jack_midi_dump jack_connect jack_lsp jack_wait stdbuf; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (packages jalv and jackd2)"
    exit 77
  fi
done

source "$(dirname "${BASH_SOURCE[0]}")/jack-private-server.sh"
work="$(mktemp -d)"
server="kvz-jalv-$$-$RANDOM"
client="kvz"
jackd_pid=""; jalv_pid=""; dump_pid=""; transport_pid=""

cleanup()
{
  exec 7>&- 8>&-
  stopProcess "$dump_pid"
  stopProcess "$transport_pid"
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
  for log in jackd jalv transport dump; do
    [ -s "$work/$log.log" ] && { echo "--- $log.log"; tail -n 40 "$work/$log.log"; }
  done
  exit 1
}

# Note On lines (status 0x90, velocity above 0) of the recording, from line $1 on.
noteOnTimes()
{
  tail -n "+$1" "$work/dump.log" | awk '$2 == "90" && $4 != "00" { sub(":", "", $1); print $1 }'
}
lineCount() { wc -l < "$work/dump.log"; }

# How many successive times lie $1 frames apart (within 2). A loaded machine may pass a
# tempo change on a little late, so the first distances after one are not counted on.
distancesOf()
{
  awk -v want="$1" 'NR > 1 { d = $1 - p; if (d >= want - 2 && d <= want + 2) ++n } { p = $1 } END { print n + 0 }'
}

#------------------------------------------------------------------------------ JACK server
# Real-time scheduling where the machine grants it, as on a musician's machine: without it a
# busy machine makes the clients miss cycles and the notes drift off their frames.
realtime=(--no-realtime)
if command -v chrt >/dev/null 2>&1 && chrt -f 10 true 2>/dev/null; then realtime=(--realtime); fi
startPrivateJack "$server" "$work/jackd.log" "${realtime[@]}" || fail "the JACK server did not come up"

#------------------------------------------------------------------------------ host
# The console front end reads commands from stdin and quits on its end: a FIFO held open
# keeps it running until the test closes it. Clients started later close that descriptor, or
# they would hold the FIFO open and jalv would never see the end of its input.
mkfifo "$work/jalv.in" "$work/transport.in"
mkdir -p "$work/home" "$work/config" "$work/data"
HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" LV2_PATH="$lv2_dir" \
  jalv -x -n "$client" "$uri" <"$work/jalv.in" >"$work/jalv.log" 2>&1 &
jalv_pid=$!
exec 7>"$work/jalv.in"

stdbuf -oL jack_midi_dump -a kvzdump >"$work/dump.log" 2>&1 7>&- &
dump_pid=$!

jack_transport <"$work/transport.in" >"$work/transport.log" 2>&1 7>&- &
transport_pid=$!
exec 8>"$work/transport.in"

waitForPort()
{
  for _ in $(seq 300); do
    jack_lsp 2>/dev/null | grep -qx "$1" && return 0
    kill -0 "$jalv_pid" 2>/dev/null || fail "jalv exited while loading the plug-in"
    sleep 0.1
  done
  fail "port $1 did not appear"
}
waitForPort "$client:out"
waitForPort "kvzdump:input"
jack_connect "$client:out" kvzdump:input || fail "could not connect $client:out to the recorder"

transport() { echo "$*" >&8; }
transport master
transport tempo 120
transport locate 0

#------------------------------------------------------------------------------ stopped
sleep 0.5
stopped_ons="$(noteOnTimes 1 | wc -l)"

#------------------------------------------------------------------------------ 120 bpm
play_start=$(( $(lineCount) + 1 ))
transport play
sleep 3
fast_end=$(lineCount)
fast_times="$(head -n "$fast_end" "$work/dump.log" | tail -n "+$play_start" \
              | awk '$2 == "90" && $4 != "00" { sub(":", "", $1); print $1 }')"
fast_ons="$(printf '%s' "$fast_times" | grep -c .)"
fast_on_grid="$(printf '%s\n' "$fast_times" | distancesOf 6000)"

#------------------------------------------------------------------------------ 60 bpm
slow_start=$(( fast_end + 1 ))
transport tempo 60
sleep 2
slow_times="$(noteOnTimes "$slow_start")"
slow_ons="$(printf '%s' "$slow_times" | grep -c .)"
slow_on_grid="$(printf '%s\n' "$slow_times" | distancesOf 12000)"

#------------------------------------------------------------------------------ stopped again
transport stop
sleep 0.3
after_start=$(( $(lineCount) + 1 ))
sleep 0.7
after_ons="$(noteOnTimes "$after_start" | wc -l)"

kill -0 "$jalv_pid" 2>/dev/null || fail "jalv is no longer running"

echo "stopped: $stopped_ons Note On; 120 bpm: $fast_ons Note On in 3 s, $fast_on_grid of their distances 6000 frames;" \
     "60 bpm: $slow_ons Note On in 2 s, $slow_on_grid of their distances 12000 frames; after stop: $after_ons Note On"

[ "$stopped_ons" -eq 0 ] || fail "$stopped_ons Note On while the transport was stopped"
# 8 per second at 120 bpm; the range leaves room for a slow start on a loaded machine.
[ "$fast_ons" -ge 16 ] && [ "$fast_ons" -le 30 ] || fail "$fast_ons Note On in 3 s at 120 bpm (expected about 24)"
[ "$slow_ons" -ge 5 ] && [ "$slow_ons" -le 12 ] || fail "$slow_ons Note On in 2 s at 60 bpm (expected about 8)"
# An xrun (a client, the recorder among them, missing its cycle on a busy machine) loses or
# shifts events by whole periods: the distances are only worth checking without one.
xruns="$(grep -c "XRun" "$work/jackd.log")"
if [ "$xruns" -eq 0 ]; then
  [ "$fast_on_grid" -ge 12 ] || fail "only $fast_on_grid Note On 6000 frames (a 1/16 at 120 bpm) after the one before"
  [ "$slow_on_grid" -ge 3 ] || fail "only $slow_on_grid Note On 12000 frames (a 1/16 at 60 bpm) after the one before"
else
  echo "$xruns xruns in the JACK server: distances between notes not checked"
fi
[ "$after_ons" -eq 0 ] || fail "$after_ons Note On after the transport stopped"

#------------------------------------------------------------------------------ clean exit
exec 7>&-
for _ in $(seq 100); do
  kill -0 "$jalv_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$jalv_pid" 2>/dev/null && fail "jalv did not quit at the end of its input"
wait "$jalv_pid"; rc=$?
jalv_pid=""
[ "$rc" -eq 0 ] || fail "jalv exited with $rc"
echo "jalv ran and quit cleanly"
