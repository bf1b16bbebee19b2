#!/usr/bin/env bash
# The LV2 plug-in in a real host: jalv's console front end on a private JACK server (dummy
# backend, 48 kHz, 1024 frames), jack_transport as timebase master, and our recorder
# (jack-midi-recorder.c) writing down every cycle's frame time and transport state with the
# MIDI the plug-in sends. jalv sends time:frame, tempo and speed but no time:beat, so the
# notes only come when the plug-in derives its position from the sample time.
#
# Everything is measured in JACK frames, never by the wall clock: each phase lasts until the
# recorder has seen enough cycles of it. A busy machine makes clients miss cycles (xruns); the
# faults that load cannot cause are always checked:
#   - jalv loads the plug-in from the given folder and is still running at the end;
#   - no Note On while the transport is stopped, before playing and once the stop has been
#     handled (a short sweep after the stop);
#   - Note Ons while the transport rolls.
# Only when no cycle was missed: every Note On sits on a 1/16 of the transport's beats (the
# position counted on from the start frame through the tempo change) and every 1/16 of the
# rolled frames has its Note On. The sequencer's quarter ends 1/2000 of a quarter after the
# host's beat before the host's position pulls it back, so notes may come that much late:
# the tolerance is 1/1000 of a quarter (24 frames at 120 bpm).
# Usage: jalv-smoke.sh LV2_DIR PLUGIN_URI RECORDER. Exit 77 (skipped) when a tool is not
# installed, or when the machine was too busy to run the transport for even half a second.
set -uo pipefail

lv2_dir="$(cd "$1" && pwd)" || { echo "no LV2 folder at $1"; exit 1; }
uri="$2"
recorder="${3:-}"
rate=48000
period=1024                            # long enough for a busy machine to keep up
frames_stopped_before=$(( rate / 2 ))
frames_fast=$(( rate * 3 ))            # rolled at 120 bpm
frames_slow=$(( rate * 2 ))            # rolled at 60 bpm
frames_stopped_after=$(( rate ))
frames_stop_sweep=$(( rate / 10 ))     # the plug-in may still be ending its note
frames_rolled_to_judge=$(( rate / 2 ))
phase_wall_limit=30                    # seconds; a phase cut short only turns timing checks off
grid_tolerance=0.001                   # quarters

for tool in jackd jalv jack_transport jack_connect jack_lsp jack_wait; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (packages jalv and jackd2)"
    exit 77
  fi
done
if [ ! -x "$recorder" ]; then
  echo "SKIP: no MIDI recorder (built where libjack-jackd2-dev is installed)"
  exit 77
fi

work="$(mktemp -d)"
server="kvz-jalv-$$-$RANDOM"
client="kvz"
# Nothing of the user's: a private home and only the fresh build on the LV2 path.
mkdir -p "$work/home" "$work/config" "$work/data" "$work/cache" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
       XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime" LV2_PATH="$lv2_dir"
# JUCE opens display ":0.0" when DISPLAY is unset or empty, and an X server going away there
# ends the host: a name without a colon, which Xlib cannot parse, keeps it from every server.
export DISPLAY=kvz-no-display
unset WAYLAND_DISPLAY
export JACK_DEFAULT_SERVER="$server"
export JACK_NO_START_SERVER=1            # a client must never start a default server of its own
export JACK_NO_AUDIO_RESERVATION=1       # no D-Bus device reservation: there is no device
jackd_pid=""; jalv_pid=""; rec_pid=""; transport_pid=""

source "$(dirname "${BASH_SOURCE[0]}")/jack-private-server.sh"   # stopProcess

cleanup()
{
  exec 7>&- 8>&-
  stopProcess "$rec_pid"
  stopProcess "$transport_pid"
  stopProcess "$jalv_pid"
  stopProcess "$jackd_pid"
  # A client that had to be killed leaves its semaphores behind; they carry the server's name.
  rm -f /dev/shm/jack_sem.*_"$server"_* /dev/shm/jack_"$server"_* 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail()
{
  echo "FAIL: $*"
  for log in jackd jalv transport; do
    [ -s "$work/$log.log" ] && { echo "--- $log.log"; tail -n 40 "$work/$log.log"; }
  done
  exit 1
}

#------------------------------------------------------------------------------ JACK server
# Real-time scheduling where the machine grants it, as on a musician's machine.
realtime=(--no-realtime)
if command -v chrt >/dev/null 2>&1 && chrt -f 10 true 2>/dev/null; then realtime=(--realtime); fi
jackd "${realtime[@]}" --name "$server" -d dummy -r "$rate" -p "$period" >"$work/jackd.log" 2>&1 &
jackd_pid=$!
jack_wait --server "$server" --wait --timeout 60 >/dev/null 2>&1 || fail "the JACK server did not come up within 60 s"
kill -0 "$jackd_pid" 2>/dev/null || fail "jackd exited"

#------------------------------------------------------------------------------ host
# The console front end reads commands from stdin and quits on its end: a FIFO held open
# keeps it running until the test closes it. Clients started later close that descriptor, or
# they would hold the FIFO open and jalv would never see the end of its input.
mkfifo "$work/jalv.in" "$work/transport.in"
jalv -x -n "$client" "$uri" <"$work/jalv.in" >"$work/jalv.log" 2>&1 &
jalv_pid=$!
exec 7>"$work/jalv.in"

"$recorder" kvzrec >"$work/rec.log" 2>"$work/rec.err" 7>&- &
rec_pid=$!

jack_transport <"$work/transport.in" >"$work/transport.log" 2>&1 7>&- &
transport_pid=$!
exec 8>"$work/transport.in"

waitForPort()
{
  for _ in $(seq 1200); do               # a loaded machine may take long to load the host
    jack_lsp 2>/dev/null | grep -qx "$1" && return 0
    kill -0 "$jalv_pid" 2>/dev/null || fail "jalv exited while loading the plug-in"
    kill -0 "$rec_pid" 2>/dev/null || fail "the recorder exited: $(cat "$work/rec.err")"
    sleep 0.1
  done
  fail "port $1 did not appear"
}
waitForPort "$client:out"
waitForPort "kvzrec:input"

# The plug-in jalv runs is the fresh build, not a copy installed elsewhere.
loaded="$(awk '$6 ~ /libKV-ZENTRA_free\.so/ { print $6 }' "/proc/$jalv_pid/maps" 2>/dev/null | sort -u)"
[ -n "$loaded" ] || fail "jalv has not mapped the plug-in's library"
[ "$(printf '%s\n' "$loaded" | grep -vc "^$lv2_dir/")" -eq 0 ] || fail "jalv loaded a plug-in from outside $lv2_dir: $loaded"

jack_connect "$client:out" kvzrec:input || fail "could not connect $client:out to the recorder"
connected_line=$(( $(wc -l < "$work/rec.log") + 1 ))

transport() { echo "$*" >&8; }
transport master
transport tempo 120
transport locate 0

#------------------------------------------------------------------------------ analysis
# Reads the recording from the line after the connection. Prints name=value pairs: the frames
# spent in each phase, the Note Ons in each, and (for the timing checks) how far the notes lie
# from the 1/16 grid of the transport and how many grid points the rolled frames held.
analyse()
{
  tail -n "+$connected_line" "$work/rec.log" | awk -v rate="$rate" -v sweep="$frames_stop_sweep" -v tol="$grid_tolerance" '
    function stepsAt (ppq) { return ppq * 4.0 }              # 1/16 steps
    function hexByte (h) { return index("0123456789abcdef", substr(h, 1, 1)) * 16 + index("0123456789abcdef", substr(h, 2, 1)) - 17 }
    $1 == "cycle" {
      frameTime = $2 + 0; n = $3 + 0; rolling = $4 + 0; tframe = $5 + 0; bpm = $6 + 0.0
      if (haveCycle && frameTime != lastFrameTime + lastN) ++gaps
      haveCycle = 1; lastFrameTime = frameTime; lastN = n
      if (rolling) {
        if (! everRolled) { ppq = tframe * bpm / (60.0 * rate) }
        else if (wasRolling && tframe == lastTframe + lastRollN) { ppq += lastRollN * lastBpm / (60.0 * rate) }
        else { ppq = tframe * bpm / (60.0 * rate); ++jumps }
        if (bpm > 90) fast += n; else slow += n
        # grid points k with steps(start) <= k < steps(end)
        s0 = stepsAt(ppq); s1 = stepsAt(ppq + n * bpm / (60.0 * rate))
        k0 = int(s0); if (k0 < s0) ++k0
        k1 = int(s1); if (k1 < s1) ++k1
        gridPoints += k1 - k0
        everRolled = 1; lastTframe = tframe; lastRollN = n; lastBpm = bpm; phase = "rolling"
      } else if (! everRolled) {
        before += n; phase = "before"
      } else {
        if (wasRolling || ! stopSeen) { stopFrameTime = frameTime; stopSeen = 1 }
        after = frameTime + n - stopFrameTime; phase = "after"
      }
      wasRolling = rolling; cycleBpm = bpm; cycleFrameTime = frameTime
      next
    }
    $1 == "event" {
      status = hexByte($3); velocity = hexByte($5)
      if (status < 144 || status > 159 || velocity == 0) next      # Note On, any channel
      if (phase == "before") ++onsBefore
      else if (phase == "after") { if (cycleFrameTime - stopFrameTime >= sweep) ++onsAfter; else ++onsInSweep }
      else {
        if (cycleBpm > 90) ++onsFast; else ++onsSlow
        steps = stepsAt(ppq + ($2 + 0) * cycleBpm / (60.0 * rate))
        off = (steps - int(steps + 0.5)) / 4.0                       # in quarters
        if (off < 0) off = -off
        if (off * 60.0 * rate / cycleBpm > worstOff) worstOff = off * 60.0 * rate / cycleBpm
        if (off > tol) ++offGrid
      }
      next
    }
    $1 == "xrun" { ++xruns; next }
    $1 == "lost" { lost += $2; next }
    END {
      printf "before=%d fast=%d slow=%d after=%d ", before, fast, slow, after
      printf "ons_before=%d ons_fast=%d ons_slow=%d ons_in_sweep=%d ons_after=%d ", onsBefore, onsFast, onsSlow, onsInSweep, onsAfter
      printf "grid_points=%d off_grid=%d worst_off=%.1f ", gridPoints, offGrid, worstOff
      printf "gaps=%d jumps=%d xruns=%d lost=%d\n", gaps, jumps, xruns, lost
    }'
}

# Waits until the recording shows at least $2 frames of phase $1 (before, fast, slow, after).
# Returns 1 when the wall-clock limit passes first: the machine is too busy for the timing.
waitForFrames()
{
  local deadline=$(( SECONDS + phase_wall_limit ))
  while [ "$SECONDS" -lt "$deadline" ]; do
    kill -0 "$jalv_pid" 2>/dev/null || fail "jalv is no longer running"
    kill -0 "$rec_pid" 2>/dev/null || fail "the recorder exited: $(cat "$work/rec.err")"
    local value
    value="$(analyse | tr ' ' '\n' | sed -n "s/^$1=//p")"
    [ "${value:-0}" -ge "$2" ] && return 0
    sleep 0.1
  done
  echo "the recorder saw fewer than $2 frames of phase '$1' within $phase_wall_limit s"
  return 1
}

complete=1
waitForFrames before "$frames_stopped_before" || complete=0
transport play
waitForFrames fast "$frames_fast" || complete=0
transport tempo 60
waitForFrames slow "$frames_slow" || complete=0
transport stop
waitForFrames after "$frames_stopped_after" || complete=0

kill -0 "$jalv_pid" 2>/dev/null || fail "jalv is no longer running"
stopProcess "$rec_pid"; rec_pid=""

summary="$(analyse)"
server_xruns="$(grep -c "XRun" "$work/jackd.log")"
echo "$summary server_xruns=$server_xruns"
eval "$summary"

#------------------------------------------------------------------------------ checks
[ "$ons_before" -eq 0 ] || fail "$ons_before Note On while the transport was stopped, before it rolled"
[ "$ons_after" -eq 0 ] || fail "$ons_after Note On while the transport was stopped, after the stop was handled"
rolled=$(( fast + slow ))
if [ "$rolled" -lt "$frames_rolled_to_judge" ]; then
  echo "SKIP: the machine was too busy: only $rolled frames rolled"
  exit 77
fi
[ $(( ons_fast + ons_slow )) -gt 0 ] || fail "no Note On in $rolled frames while the transport rolled"

if [ "$complete" -eq 1 ] && [ $(( server_xruns + xruns + lost + gaps + jumps )) -eq 0 ]; then
  [ "$off_grid" -eq 0 ] || fail "$off_grid Note On off the 1/16 grid of the transport (worst $worst_off frames)"
  # The last step may fall due in the frames its late start would take past the stop.
  ons=$(( ons_fast + ons_slow ))
  [ "$ons" -le "$grid_points" ] && [ "$ons" -ge $(( grid_points - 1 )) ] \
    || fail "$ons Note On for $grid_points 1/16 steps rolled"
  [ "$ons_fast" -gt 0 ] && [ "$ons_slow" -gt 0 ] || fail "no Note On at one of the two tempos"
  echo "timing checked: every 1/16 step rolled has its Note On on the transport's grid"
else
  echo "cycles were missed (xruns $server_xruns/$xruns, gaps $gaps, lost $lost, jumps $jumps, complete $complete): timing not checked"
fi

#------------------------------------------------------------------------------ clean exit
exec 7>&-
for _ in $(seq 600); do                  # a minute: a busy machine is slow, a hang is not
  kill -0 "$jalv_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$jalv_pid" 2>/dev/null && fail "jalv did not quit at the end of its input"
wait "$jalv_pid"; rc=$?
jalv_pid=""
[ "$rc" -eq 0 ] || fail "jalv exited with $rc"
echo "jalv ran and quit cleanly"
