# Sourced by the scripts that drive a program's window on the virtual display; they set probe to
# the XWindowProbe program first.

# wait_for SECONDS COMMAND...: runs the command, 0.1 s apart, until it succeeds or the given
# number of seconds has passed. In between, the app is woken: JUCE may hold input it already has
# until its X connection has data (see "wake" in XWindowProbe.cpp).
wait_for()
{
  local deadline=$(( SECONDS + $1 )); shift
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    "$probe" wake >/dev/null 2>&1
    sleep 0.1
  done
}
