#!/usr/bin/env bash
# The Standalone starts on the virtual display (see with-xvfb.sh), maps its window and keeps
# running until it is stopped.
# Usage: check-standalone.sh APP XPROBE
set -uo pipefail
app="$1"; probe="$2"
log="$(mktemp)"
pid=""
cleanup()
{
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -f "$log"
}
trap cleanup EXIT

"$app" >"$log" 2>&1 &
pid=$!

# Waits for the window itself, not for a time: a busy machine may take long to start it.
if ! "$probe" find-name KV-ZENTRA_free 60 >/dev/null; then
  if kill -0 "$pid" 2>/dev/null; then echo "no window within 60 s, still running"
  else wait "$pid"; echo "Standalone exited with $? before its window mapped"; pid=""; fi
  tail -n 20 "$log"; exit 1
fi

# Running still, a while after its window mapped.
sleep 3
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid"; echo "Standalone exited with $? after its window mapped"; pid=""; tail -n 20 "$log"; exit 1
fi
echo "the Standalone mapped its window and kept running"
