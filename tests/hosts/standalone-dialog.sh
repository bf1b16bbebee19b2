#!/usr/bin/env bash
# The desktop file dialog as the Standalone starts it, on a virtual display (see with-xvfb.sh):
# the plug-in menu's "Save as..." starts the stand-in zenity (the only one on PATH), which writes
# down how it was started and then waits. It must be attached to the Standalone's window (by
# --attach and WINDOWID), hold only descriptors 0 to 2, have no signal blocked or ignored
# (the Standalone itself, started in the background of this script, ignores SIGINT and SIGQUIT),
# be the Standalone's own child with no copy of the Standalone between them, and go when the
# Standalone is killed (SIGKILL). A stand-in that prints 3 KB of zenity's dconf warnings and
# exits 1 after 0.6 s is a cancel: no other window, and the next "Save as..." starts it again.
# Then a stand-in that cannot open its window ("cannot open display", exit 1) must bring JUCE's
# own file browser instead.
#
# Every step waits for what it caused, bounded far beyond what a busy machine needs.
# Usage: standalone-dialog.sh APP XPROBE STAND_IN OUTPUT_DIR
set -uo pipefail
app="$1"; probe="$2"; standin="$3"; out="$4"
mkdir -p "$out"
work="$(mktemp -d)"
log="$out/standalone-dialog.log"
patience=60
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/bin"
ln -s "$standin" "$work/bin/zenity"
printf 'PATH=/usr/bin:/bin\nexec sleep 300\n' >"$work/behaviour.sh"
export KVZ_FAKE_ARGS="$work/args" KVZ_FAKE_BEHAVIOUR="$work/behaviour.sh"
unset KDE_FULL_SESSION WINDOWID

source "$(dirname "${BASH_SOURCE[0]}")/wait-for.sh"

pid=""
id=""
failed=0
dialog=""
: >"$log"

finish()
{
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  [ -n "$dialog" ] && kill -KILL "$dialog" 2>/dev/null
  if grep -E "JUCE Assertion|ERROR: AddressSanitizer|runtime error" "$log"; then failed=1; fi
  exit "$failed"
}

fail() { echo "$1"; "$probe" shot "$id" "$out/standalone-dialog-failed.png" >/dev/null 2>&1; failed=1; finish; }
check() { if ! eval "$2"; then echo "$1"; failed=1; fi; }

# Starts the Standalone and chooses "Save as..." in its plug-in menu, until the stand-in has
# started (its arguments written).
start_and_save_as()
{
  PATH="$work/bin" "$app" >>"$log" 2>&1 &
  pid=$!
  found="$("$probe" find-name KV-ZENTRA_free "$patience")" || fail "no window mapped"
  read -r id _ _ ww wh <<<"$found"
  border=$(( (ww - 1126) / 2 ))
  x0=$border; y0=$(( wh - 432 - border ))

  wait_for "$patience" "$probe" check "$id" "$x0" "$y0" "5,20,5c5c5c,0" || fail "editor not drawn"
  save_as
}

# Chooses "Save as..." in the running Standalone's plug-in menu, until the stand-in has started.
save_as()
{
  rm -f "$work/args"
  "$probe" click "$id" $(( x0 + 400 )) $(( y0 + 19 ))
  wait_for "$patience" menu_shown || fail "plug-in menu not open"
  # JUCE takes no choice from a menu in its first quarter second (counted from before it drew).
  sleep 0.5

  # Clicked again only while the menu still shows, long after the click, with no dialog.
  for attempt in 1 2 3; do
    "$probe" click "$id" $(( x0 + 426 )) $(( y0 + 78 ))
    clicked=$SECONDS
    until [ -s "$work/args" ]; do
      [ $(( SECONDS - clicked )) -ge "$patience" ] && break
      [ $(( SECONDS - clicked )) -ge 15 ] && menu_shown && break
      "$probe" wake >/dev/null 2>&1
      sleep 0.2
    done
    [ -s "$work/args" ] && break
    echo "no dialog 15 s after the click on \"Save as...\" (attempt $attempt)"
  done
  [ -s "$work/args" ] || fail "the dialog was never started"
}

menu_shown() { "$probe" check "$id" "$x0" "$y0" "380,198,dddddd,8"; }

start_and_save_as
echo "the Standalone's ignored signals: $(grep SigIgn "/proc/$pid/status")"
dialog="$(cat "$work/args.pid")"

window=$(( id ))
echo "dialog arguments: $(tr '\n' ' ' <"$work/args")"
check "not attached to the Standalone's window $window" "grep -qx -- '--attach=$window' '$work/args'"
check "WINDOWID is not the Standalone's window" "[ \"\$(cat '$work/args.env')\" = '$window' ]"
check "descriptors other than 0-2: $(tr '\n' ';' <"$work/args.fds")" "[ \"\$(cut -d' ' -f1 '$work/args.fds' | sort | tr '\n' ' ')\" = '0 1 2 ' ]"
check "signals blocked: $(cat "$work/args.status")" "grep -qx 'SigBlk:.0000000000000000' '$work/args.status'"
check "signals ignored: $(cat "$work/args.status")" "grep -qx 'SigIgn:.0000000000000000' '$work/args.status'"
check "the Standalone's WINDOWID changed" "! tr '\0' '\n' <'/proc/$pid/environ' | grep -q '^WINDOWID='"
# Nothing between the Standalone and its dialog: no copy of the host lives while it is open.
check "the dialog's parent is not the Standalone: $(grep PPid "$work/args.status")" "grep -qx 'PPid:.$pid' '$work/args.status'"
copies="$(for c in /proc/[0-9]*; do [ "$(awk '{print $4}' "$c/stat" 2>/dev/null)" = "$pid" ] \
          && [ "$(readlink "$c/exe" 2>/dev/null)" = "$(readlink "/proc/$pid/exe")" ] && echo "${c#/proc/}"; done)"
check "copies of the Standalone beside the dialog: $copies" "[ -z '$copies' ]"

# The host dies without a word: the dialog goes with it.
kill -KILL "$pid"
wait "$pid" 2>/dev/null
pid=""
gone() { [ ! -e "/proc/$dialog" ] || grep -q '^State:.Z' "/proc/$dialog/status"; }
if wait_for 10 gone; then
  echo "the dialog went with the Standalone"
  dialog=""
else
  echo "the dialog outlived the Standalone: $(grep -E '^(State|PPid)' "/proc/$dialog/status" | tr '\n' ' ')"
  failed=1
fi

# A quick cancel after zenity's warnings where no session bus runs: a cancel, nothing else opens.
# Were JUCE's browser open, the next "Save as..." would be refused instead of starting the dialog.
{
  printf 'i=0; while [ $i -lt 22 ]; do i=$((i+1)); printf "\\n(zenity:%%s): dconf-WARNING **: 12:00:00.000: '
  printf 'failed to commit changes to dconf: Failed to execute child process \\"dbus-launch\\" (No such file or directory)\\n" $$ >&2; done\n'
  printf 'PATH=/usr/bin:/bin sleep 0.6\nexit 1\n'
} >"$work/behaviour.sh"
start_and_save_as
dialog="$(cat "$work/args.pid")"
wait_for "$patience" gone || fail "the cancelling stand-in did not end"
dialog=""
printf 'PATH=/usr/bin:/bin\nexec sleep 300\n' >"$work/behaviour.sh"
save_as
dialog="$(cat "$work/args.pid")"
if other="$("$probe" find-name "save preset as" 0)"; then
  echo "JUCE's browser opened after a cancel: $other"; failed=1
  "$probe" shot "${other%% *}" "$out/standalone-dialog-cancel-failed.png" >/dev/null 2>&1
else
  echo "a cancel after warnings stayed a cancel: the next \"Save as...\" started the dialog again"
fi
kill -KILL "$pid"; wait "$pid" 2>/dev/null; pid=""
wait_for 10 gone || { echo "the second dialog outlived the Standalone"; failed=1; }
dialog=""

# A zenity that cannot open its window: no silent cancel, JUCE's own browser comes instead.
printf 'echo "(zenity:4242): Gtk-WARNING **: 12:00:00.000: cannot open display: :99" >&2\nexit 1\n' >"$work/behaviour.sh"
start_and_save_as
if browser="$("$probe" find-name "save preset as" "$patience")"; then
  echo "JUCE's browser came after the failed dialog"
  read -r bid _ _ _ _ <<<"$browser"
  "$probe" shot "$bid" "$out/standalone-dialog-fallback.png" >/dev/null 2>&1
else
  echo "no file browser after the dialog failed"
  "$probe" shot "$id" "$out/standalone-dialog-fallback-failed.png" >/dev/null 2>&1
  failed=1
fi

finish
