# Sourced by the scripts that run the plug-in in JACK hosts: ending processes, and a private JACK
# server on the dummy backend that no other client on the machine can reach.

# Ends a process politely, then by force after five seconds; waits for it.
stopProcess()
{
  local pid="$1"
  [ -n "$pid" ] || return 0
  kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null; return 0; }
  kill -TERM "$pid" 2>/dev/null
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}

# startPrivateJack SERVER LOG [JACKD OPTIONS...]: 48 kHz, 256 frames; sets jackd_pid and points
# every client started later at this server only. Returns non-zero when it does not come up.
startPrivateJack()
{
  local server="$1" log="$2"; shift 2
  export JACK_DEFAULT_SERVER="$server"
  export JACK_NO_START_SERVER=1            # a client must never start a default server of its own
  export JACK_NO_AUDIO_RESERVATION=1       # no D-Bus device reservation: there is no device
  jackd "$@" --name "$server" -d dummy -r 48000 -p 256 >"$log" 2>&1 &
  jackd_pid=$!
  # A minute: a busy machine starts it slowly.
  jack_wait --server "$server" --wait --timeout 60 >/dev/null 2>&1 && kill -0 "$jackd_pid" 2>/dev/null
}

# A client that had to be killed leaves its semaphores behind; they carry the server's name.
removeJackLeftovers()
{
  rm -f /dev/shm/jack_sem.*_"$1"_* /dev/shm/jack_"$1"_* 2>/dev/null
}
