#!/usr/bin/env bash
# Message-thread cost of the open window while the sequencer plays: the LV2 build in jalv's
# GTK front end on a private JACK server (dummy backend) with the JACK transport rolling at
# 120 bpm, nobody touching the window. The plug-in's window runs on jalv's main thread, which
# is measured over SECONDS (default 10) from its CPU time in /proc, with every other thread, and
# (with perf) the part of it spent in the plug-in's own library.
# Run on a display, e.g.: tests/hosts/with-xvfb.sh 1600x900 bench/idle-window-cpu.sh LV2_DIR URI
# Usage: idle-window-cpu.sh LV2_DIR PLUGIN_URI [SECONDS]
set -uo pipefail
lv2_dir="$(cd "$1" && pwd)"; uri="$2"; seconds="${3:-10}"

source "$(dirname "${BASH_SOURCE[0]}")/../tests/hosts/jack-private-server.sh"
work="$(mktemp -d)"
server="kvz-idle-$$"
export NO_AT_BRIDGE=1
pids=()
cleanup()
{
  exec 8>&- 2>/dev/null
  # Clients first, the server last.
  for (( i = ${#pids[@]} - 1; i >= 0; --i )); do kill "${pids[i]}" 2>/dev/null; wait "${pids[i]}" 2>/dev/null; done
  removeJackLeftovers "$server"
  rm -rf "$work"
}
trap cleanup EXIT

startPrivateJack "$server" "$work/jackd.log" --no-realtime || { echo "the JACK server did not come up"; exit 1; }
pids+=("$jackd_pid")

LV2_PATH="$lv2_dir" jalv.gtk3 -n kvzidle "$uri" >"$work/jalv.log" 2>&1 &
jalv=$!
pids+=($jalv)

mkfifo "$work/transport.in"
jack_transport <"$work/transport.in" >/dev/null 2>&1 &
pids+=($!)
exec 8>"$work/transport.in"
echo master >&8; echo tempo 120 >&8; echo locate 0 >&8; echo play >&8

# Let the window open and settle.
sleep 4
ticks=$(getconf CLK_TCK)

snapshot()
{
  for task in /proc/"$jalv"/task/*; do
    read -r -a f < "$task/stat"
    # Fields after the command name: utime and stime are the 14th and 15th of the line.
    local rest="${f[*]}"; rest="${rest#*) }"; read -r -a g <<<"$rest"
    echo "$(basename "$task") $(( g[11] + g[12] )) $(tr ' ' '_' < "$task/comm")"
  done
}

measure()
{
  snapshot >"$work/before"
  sleep "$seconds"
  snapshot >"$work/after"

  echo "jalv.gtk3 threads, CPU over $seconds s, $1 (% of one core):"
  join "$work/before" "$work/after" | while read -r tid t0 name t1 _; do
    awk -v t0="$t0" -v t1="$t1" -v hz="$ticks" -v s="$seconds" -v tid="$tid" -v main="$jalv" -v name="$name" \
        'BEGIN { printf "  %-22s %6.2f %%%s\n", name, 100 * (t1 - t0) / hz / s, (tid == main ? "   <- main thread: GTK, jalv and our window" : "") }'
  done
}

measure "transport rolling at 120 bpm"

# Of the main thread, what runs in the plug-in's own library (our window with its JUCE).
if command -v perf >/dev/null 2>&1; then
  rate=999
  if perf record -q -F "$rate" -t "$jalv" -o "$work/perf.data" -- sleep "$seconds" >/dev/null 2>&1; then
    perf report -i "$work/perf.data" --no-children --sort dso -F overhead,sample,dso 2>/dev/null \
      | awk -v r="$rate" -v s="$seconds" '/libKV-ZENTRA_free/ { printf "  of which in the plug-in library: %.2f %% of one core (%d samples at %d Hz)\n", 100 * $2 / r / s, $2, r }'
  fi
fi

echo stop >&8
sleep 1
measure "transport stopped"
