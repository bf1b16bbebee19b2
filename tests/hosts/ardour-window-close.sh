#!/usr/bin/env bash
# Ardour as a musician uses it, on a virtual display (see with-xvfb.sh) with openbox and a private
# JACK server (dummy backend): a session with one MIDI track per format, the plug-in on each, the
# transport rolling. Per format, the plug-in's window is opened by a double-click on it in the
# mixer strip and closed by its close button, KVZ_ARDOUR_CYCLES times. Ardour must
# live through every close. Where it exits anyway it is started again and the exit counted, so
# that a long run measures how often it happens. Every X error that reaches Ardour's handler is
# logged by a preloaded library, and the plug-in's filter writes those it takes
# (KVZ_DEBUG_X_ERRORS); both are summed up at the end.
# Usage: ardour-window-close.sh ARTEFACTS_DIR X_ERROR_LOG_LIBRARY XPROBE OUTPUT_DIR.
# KVZ_ARDOUR_FORMATS: the formats to try, of VST3, VST2 and LV2 ("VST3 VST2" by default). Exit 77 (skipped) where Ardour,
# JACK, openbox or xdotool is missing, and where KVZ_ARDOUR_CYCLES is not set: the trial drives
# Ardour's own window by pointer positions on a maximised 1600 x 900 window, and a full trial
# takes half an hour, so it is run on purpose (alone), not as part of the suite's every run.
set -uo pipefail

if [ -z "${KVZ_ARDOUR_CYCLES:-}" ]; then
  echo "SKIP: the Ardour trial runs only when asked (KVZ_ARDOUR_CYCLES=3, or 200 for the full trial)"
  exit 77
fi

artefacts="$(cd "$1" && pwd)" || { echo "no artefacts folder at $1"; exit 1; }
preload="$(realpath "$2")"; probe="$(realpath "$3")"; out="$4"
cycles="$KVZ_ARDOUR_CYCLES"
formats="${KVZ_ARDOUR_FORMATS:-VST3 VST2}"
mkdir -p "$out"

for tool in ardour ardour7-lua jackd jack_wait openbox xdotool wmctrl xwininfo; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (packages ardour, jackd2, openbox, xdotool, wmctrl, x11-utils)"
    exit 77
  fi
done
ardour_libs=/usr/lib/ardour7
[ -x "$ardour_libs/ardour-vst3-scanner" ] || { echo "SKIP: no Ardour 7 scanner in $ardour_libs"; exit 77; }

here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/jack-private-server.sh"
work="$(mktemp -d)"
server="kvz-ardour-$$-$RANDOM"
export NO_AT_BRIDGE=1 XDG_CACHE_HOME="$work/cache"
jackd_pid=""; ardour_pid=""; wm_pid=""

cleanup()
{
  stopProcess "$ardour_pid"
  stopProcess "$wm_pid"
  stopProcess "$jackd_pid"
  removeJackLeftovers "$server"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

screenShot()    { "$probe" shot "$(xwininfo -root | awk '/Window id:/ { print $4 }')" "$1" >/dev/null 2>&1; }

fail()
{
  echo "FAIL: $*"
  screenShot "$out/ardour-window-close-failed.png" && echo "screen: $out/ardour-window-close-failed.png"
  for log in jackd ardour session; do
    [ -s "$work/$log.log" ] && { echo "--- $log.log"; tail -n 30 "$work/$log.log"; }
  done
  exit 1
}

# wait_until SECONDS WHAT COMMAND...: polls the command; says what was awaited when it runs out.
wait_until()
{
  local limit="$1" what="$2"; shift 2
  local deadline=$(( SECONDS + limit ))
  until "$@" >/dev/null 2>&1; do
    if [ "$SECONDS" -ge "$deadline" ]; then echo "waited $limit s for $what"; return 1; fi
    sleep 0.1
  done
}

# The plug-ins where a user installs them; Ardour looks for VST2 only in its own folders, which
# are set to ~/.vst here, and would hide the VST2 behind the VST3 of the same plug-in.
mkdir -p "$HOME/.vst3" "$HOME/.vst" "$XDG_CONFIG_HOME/ardour7"
cp -r "$artefacts/VST3/KV-ZENTRA_free.vst3" "$HOME/.vst3/" || fail "no VST3 in $artefacts"
cp "$artefacts/VST/libKV-ZENTRA_free.so" "$HOME/.vst/" || fail "no VST2 in $artefacts"
# The LV2 where the LV2 path (a private folder, see with-xvfb.sh) leads Ardour.
lv2_dir="${LV2_PATH%%:*}"; mkdir -p "$lv2_dir"
cp -r "$artefacts/LV2/KV-ZENTRA_free.lv2" "$lv2_dir/" || fail "no LV2 in $artefacts"
# Been here before (no first-run wizard); JACK as the engine, started without asking.
touch "$XDG_CONFIG_HOME/ardour7/.a7"
cat >"$XDG_CONFIG_HOME/ardour7/config" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="conceal-vst2-if-vst3-exists" value="0"/>
    <Option name="plugin-path-lxvst" value="$HOME/.vst"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="JACK" driver="" device="" input-device="" output-device="" sample-rate="48000"
               buffer-size="256" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1"
               use-buffered-io="0" midi-option="" lru="1"><MIDIDevices/></State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF

openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
startPrivateJack "$server" "$work/jackd.log" --no-realtime || fail "the JACK server did not come up"

# Ardour's own scanners index the plug-ins, as "Scan for Plugins" does.
LD_LIBRARY_PATH="$ardour_libs" "$ardour_libs/ardour-vst3-scanner" -f "$HOME/.vst3/KV-ZENTRA_free.vst3" >"$work/scan.log" 2>&1 \
  || fail "Ardour's VST3 scanner failed: $(cat "$work/scan.log")"
LD_LIBRARY_PATH="$ardour_libs" "$ardour_libs/ardour-vst-scanner" -f "$HOME/.vst/libKV-ZENTRA_free.so" >>"$work/scan.log" 2>&1 \
  || fail "Ardour's VST2 scanner failed: $(cat "$work/scan.log")"

# One MIDI track per format with the plug-in on it, in that order (the mixer's strips).
session="$work/session"
cat >"$work/make-session.lua" <<EOF
AudioEngine:set_backend ("JACK", "", "")
AudioEngine:start (false)
local s = create_session ("$session", "trial", 48000)
assert (s, "no session")
for f in string.gmatch ("$formats", "%S+") do
  local kinds = { VST3 = ARDOUR.PluginType.VST3, VST2 = ARDOUR.PluginType.LXVST, LV2 = ARDOUR.PluginType.LV2 }
  local kind = kinds[f]
  local tracks = s:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
                                   false, ARDOUR.PluginInfo (), nil, nil, 1, f, ARDOUR.PresentationInfo.max_order,
                                   ARDOUR.TrackMode.Normal, true, false)
  local plugin = ARDOUR.LuaAPI.new_plugin (s, "KV-ZENTRA_free", kind, "")
  assert (not plugin:isnil (), "Ardour does not know the " .. f)
  tracks:front ():add_processor_by_index (plugin, 0, nil, true)
  print ("track", f)
end
s:save_state ("", false, false, false, false, false)
close_session ()
EOF
ardour7-lua "$work/make-session.lua" >"$work/session.log" 2>&1 || fail "the session could not be made"
for f in $formats; do grep -qE "^track[[:space:]]+$f\$" "$work/session.log" || fail "no track with the $f"; done

# Where the mixer strips' first processor (the plug-in) sits with Ardour's window maximised on a
# 1600 x 900 screen: the first strip's, and the distance between strips.
stripPluginX=390; stripPluginY=214; stripPitch=110
mixButton=(1578 91)
mixButtonLit=1563,91,309f3b,40
restingPlace=(1000 600)
editorSize=(1126 432)

main=""
maximiseMain()
{
  main="$(xdotool search --onlyvisible --name "^trial - Ardour" 2>/dev/null | head -n 1)"
  [ -n "$main" ] || return 1
  wmctrl -i -r "$main" -b add,maximized_vert,maximized_horz
  sleep 0.5
  xwininfo -id "$main" | grep -q 'Width: 1600'
}

startArdour()
{
  # Preloaded: logs the X errors that reach Ardour's own handler; the filter logs those it takes.
  LD_PRELOAD="$preload" KVZ_DEBUG_X_ERRORS=1 ardour -n -a "$session/trial.ardour" >>"$work/ardour.log" 2>&1 &
  ardour_pid=$!
  # Ardour shows its window again once the session is loaded: asked until it stays.
  wait_until 180 "Ardour's window, maximised" maximiseMain || fail "Ardour's window did not appear maximised"
  # The mixer (its button at the top right, outlined in green once it shows), and the transport
  # rolling (space). A click while Ardour is still busy loading is lost: then it is given again.
  local shown=""
  for _ in 1 2 3 4 5; do
    xdotool windowactivate --sync "$main" mousemove "${mixButton[0]}" "${mixButton[1]}" click 1
    if wait_until 10 "the mixer" mixerShown; then shown=1; break; fi
  done
  [ -n "$shown" ] || fail "the mixer did not show"
  xdotool windowactivate --sync "$main" key --clearmodifiers space
  starts=$(( starts + 1 ))
}

ardourRuns()    { kill -0 "$ardour_pid" 2>/dev/null; }
mixerShown()    { "$probe" check "$(xwininfo -root | awk '/Window id:/ { print $4 }')" 0 0 "$mixButtonLit"; }
# The plug-in's window as Ardour titles it: "TRACK: KV-ZENTRA_free (by KV-Plugins) [FORMAT]".
pluginWindow()  { xdotool search --onlyvisible --name "^$1: KV-ZENTRA_free" 2>/dev/null | head -n 1; }
hasPluginWindow() { [ -n "$(pluginWindow "$1")" ]; }
noPluginWindow()  { [ -z "$(pluginWindow "$1")" ]; }

# A close by the window manager's close button: the top right of the frame above the window.
clickClose()
{
  local w="$1" x y width
  x=$(xwininfo -id "$w" | awk '/Absolute upper-left X/ { print $4 }')
  y=$(xwininfo -id "$w" | awk '/Absolute upper-left Y/ { print $4 }')
  width=$(xwininfo -id "$w" | awk '/Width:/ { print $2 }')
  xdotool mousemove $(( x + width - 10 )) $(( y - 11 )) click 1
}

# Ardour gone: counted, its last words kept, started again on the same session.
restartAfterExit()
{
  local what="$1" rc
  wait "$ardour_pid"; rc=$?
  ardour_pid=""
  exits=$(( exits + 1 ))
  echo "Ardour exited (status $rc) $what"
  grep -E "X Window System error|BadWindow|request_code|x-error-log" "$work/ardour.log" | tail -n 5
  startArdour
}

starts=0; exits=0
declare -A closes
startArdour
screenShot "$out/ardour-mixer.png"

countIn()    { grep -c "$1" "$work/ardour.log"; }
declare -A taken reached
index=0
for f in $formats; do
  closes[$f]=0
  takenBefore=$(countIn "^KvXErrorFilter: X error"); reachedBefore=$(countIn "^x-error-log: X error")
  x=$(( stripPluginX + index * stripPitch ))
  for cycle in $(seq "$cycles"); do
    ardourRuns || restartAfterExit "before opening the $f window (cycle $cycle)"
    # On a loaded machine a double-click may arrive as two clicks: then it is given again, as a
    # user would.
    opened=""
    for _ in 1 2 3; do
      xdotool mousemove "${restingPlace[0]}" "${restingPlace[1]}" sleep 0.2 mousemove "$x" "$stripPluginY" click --repeat 2 --delay 80 1
      if wait_until 15 "the $f window" hasPluginWindow "$f"; then opened=1; break; fi
      ardourRuns || break
    done
    if [ -z "$opened" ]; then
      ardourRuns || { restartAfterExit "while opening the $f window (cycle $cycle)"; continue; }
      fail "the $f window did not open (cycle $cycle)"
    fi
    w="$(pluginWindow "$f")"
    "$probe" find-size "${editorSize[0]}" "${editorSize[1]}" 30 >/dev/null || fail "the $f window shows no plug-in (cycle $cycle)"
    [ "$cycle" -eq 1 ] && screenShot "$out/ardour-window-$f.png"
    clickClose "$w"
    if ! wait_until 30 "the $f window to close" noPluginWindow "$f"; then
      ardourRuns || { restartAfterExit "while closing the $f window (cycle $cycle)"; continue; }
      fail "the $f window did not close (cycle $cycle)"
    fi
    closes[$f]=$(( ${closes[$f]} + 1 ))
    # An exit comes within moments of the close, while Ardour handles what followed it.
    sleep 0.5
    ardourRuns || restartAfterExit "after closing the $f window (cycle $cycle)"
    [ $(( cycle % 50 )) -eq 0 ] && echo "$f: $cycle closes, Ardour exited $exits times so far"
  done
  taken[$f]=$(( $(countIn "^KvXErrorFilter: X error") - takenBefore ))
  reached[$f]=$(( $(countIn "^x-error-log: X error") - reachedBefore ))
  index=$(( index + 1 ))
done

for f in $formats; do
  echo "$f: ${closes[$f]} closes, X errors taken by the plug-in ${taken[$f]}, reaching Ardour's handler ${reached[$f]}"
done
echo "Ardour started $starts times, exited $exits times"
echo "X errors that reached Ardour's handler (code, request):"
grep -o "x-error-log: X error [0-9]*, request [0-9.]*" "$work/ardour.log" | sort | uniq -c || echo "  none"
echo "X errors the plug-in took (code, request):"
grep -o "KvXErrorFilter: X error [0-9]* taken (request [0-9.]*" "$work/ardour.log" | sort | uniq -c || echo "  none"
cp "$work/ardour.log" "$out/ardour-window-close.log"
[ "$exits" -eq 0 ] || fail "Ardour exited $exits times"
echo "Ardour lived through every close"
