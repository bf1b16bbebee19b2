#!/usr/bin/env bash
# The real desktop dialog (Debian's zenity or kdialog) stays above the host's window it was opened
# from, on a virtual display (see with-xvfb.sh) with openbox as the window manager, in the
# Standalone or with the LV2 embedded in jalv's GTK front end:
#  - "Save as..." in the plug-in menu starts the real dialog (the only one on PATH), whose window
#    is made transient for the host's top-level window (not the plug-in's embedded one);
#  - the dialog moved over the plug-in's window, then the plug-in's window clicked: the host's
#    window takes the focus, and the dialog is still above it (_NET_CLIENT_LIST_STACKING);
#  - "Save as..." chosen again: the dialog is given the focus, still above the host's window (not
#    tried with a modal dialog, kdialog's: see below).
# The stacking order before and after the click is printed, and a screenshot kept.
#
# Every step waits for what it caused, bounded far beyond what a busy machine needs.
# Usage: dialog-above-host.sh standalone zenity|kdialog XPROBE OUTPUT_DIR APP
#        dialog-above-host.sh jalv zenity|kdialog XPROBE OUTPUT_DIR LV2_DIR PLUGIN_URI
# Exit 77 (skipped) where the dialog, openbox, wmctrl, xdotool or (for jalv) jalv.gtk3 or JACK
# is missing.
set -uo pipefail
kind="$1"; dialog_name="$2"; probe="$3"; out="$4"; shift 4
mkdir -p "$out"
name="dialog-above-$kind-$dialog_name"
patience=60

need=(openbox wmctrl xdotool xprop xwininfo "$dialog_name")
[ "$kind" = jalv ] && need+=(jackd jalv.gtk3 jack_wait)
for tool in "${need[@]}"; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (packages openbox wmctrl xdotool x11-utils zenity kdialog jalv jackd2)"
    exit 77
  fi
done

source "$(dirname "${BASH_SOURCE[0]}")/jack-private-server.sh"
work="$(mktemp -d)"
# The real program, chosen here, alone on the host's PATH: no other dialog can be found.
real="$(readlink -f "$(command -v "$dialog_name")")"
mkdir -p "$work/bin"
ln -s "$real" "$work/bin/$dialog_name"
unset KDE_FULL_SESSION WINDOWID
# No accessibility bus on a test display.
export NO_AT_BRIDGE=1

openbox_pid=""; host_pid=""; jackd_pid=""; server=""
failed=0
cleanup()
{
  stopProcess "$host_pid"
  stopProcess "$jackd_pid"
  [ -n "$server" ] && removeJackLeftovers "$server"
  stopProcess "$openbox_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail()
{
  echo "FAIL: $*"
  screenshot "$out/$name-failed.png"
  for log in openbox host jackd; do
    [ -s "$work/$log.log" ] && { echo "--- $log.log"; tail -n 30 "$work/$log.log"; }
  done
  exit 1
}

# The whole screen, as the user sees it.
screenshot() { "$probe" shot "$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')" "$1" >/dev/null 2>&1; }

source "$(dirname "${BASH_SOURCE[0]}")/wait-for.sh"

# Window ids as decimal numbers, from xprop's hexadecimal ones.
root_windows() { xprop -root "$1" | sed 's/^[^#]*#//' | tr ',' '\n' | while read -r w; do [ -n "$w" ] && echo $(( w )); done; }
window_property() { if [ "$1" = root ]; then xprop -root "$2"; else xprop -id "$1" "$2" 2>/dev/null; fi | sed -n 's/.*# *\(0x[0-9a-f]*\).*/\1/p' | head -n 1; }
as_decimal() { [ -n "$1" ] && echo $(( $1 )); }

# The window manager's client whose process is the given one: the host's top-level window.
client_of()
{
  local w
  for w in $(root_windows _NET_CLIENT_LIST); do
    [ "$(xprop -id "$w" _NET_WM_PID 2>/dev/null | sed -n 's/.* = //p')" = "$1" ] && { echo "$w"; return 0; }
  done
  return 1
}

wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
openbox --sm-disable >"$work/openbox.log" 2>&1 &
openbox_pid=$!
wait_for "$patience" wm_running || fail "openbox did not start"

case "$kind" in
  standalone)
    app="$1"
    PATH="$work/bin" "$app" >"$work/host.log" 2>&1 &
    host_pid=$!
    wait_for "$patience" client_of "$host_pid" || fail "the Standalone's window did not map"
    host_window="$(client_of "$host_pid")"
    read -r ww wh < <(xdotool getwindowgeometry "$host_window" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
    # The editor fills the window below the wrapper's title bar, inside an equal border.
    plugin_window="$host_window"
    border=$(( (ww - 1126) / 2 ))
    x0=$border; y0=$(( wh - 432 - border ))
    ;;
  jalv)
    lv2_dir="$(cd "$1" && pwd)" || fail "no LV2 folder at $1"
    uri="$2"
    server="kvz-dlgabove-$$-$RANDOM"
    startPrivateJack "$server" "$work/jackd.log" --no-realtime || fail "the JACK server did not come up"
    PATH="$work/bin" LV2_PATH="$lv2_dir" "$(command -v jalv.gtk3)" -n kvzdlg "$uri" >"$work/host.log" 2>&1 &
    host_pid=$!
    found="$("$probe" find-size 1126 432 "$patience")" || fail "the plug-in's window did not appear in jalv"
    read -r plugin_window _ _ _ _ <<<"$found"
    wait_for "$patience" client_of "$host_pid" || fail "jalv's window did not appear"
    host_window="$(client_of "$host_pid")"
    [ "$host_window" != "$plugin_window" ] || fail "the plug-in's window is not embedded in jalv's"
    x0=0; y0=0
    ;;
  *) echo "unknown host $kind"; exit 2 ;;
esac
host_window=$(( host_window )); plugin_window=$(( plugin_window ))
echo "host's top-level window $host_window, plug-in's window $plugin_window"

wait_for "$patience" "$probe" check "$plugin_window" "$x0" "$y0" "5,20,5c5c5c,0" || fail "the editor was not drawn"

menu_shown() { "$probe" check "$plugin_window" "$x0" "$y0" "380,198,dddddd,8"; }

# The dialog's window: a client of the window manager whose process runs the real program.
dialog_window()
{
  local w pid
  for w in $(root_windows _NET_CLIENT_LIST); do
    pid="$(xprop -id "$w" _NET_WM_PID 2>/dev/null | sed -n 's/.* = //p')"
    [ -n "$pid" ] && [ "$(readlink -f "/proc/$pid/exe" 2>/dev/null)" = "$real" ] && { echo "$w"; return 0; }
  done
  return 1
}

# Opens the plug-in menu and chooses "Save as...", until what was asked for is seen.
save_as_until()
{
  local attempt clicked
  for attempt in 1 2 3; do
    "$probe" click "$plugin_window" $(( x0 + 400 )) $(( y0 + 19 ))
    wait_for "$patience" menu_shown || fail "the plug-in menu did not open"
    # JUCE takes no choice from a menu in its first quarter second (counted from before it drew).
    sleep 0.5
    "$probe" click "$plugin_window" $(( x0 + 426 )) $(( y0 + 78 ))
    clicked=$SECONDS
    until "$@" >/dev/null 2>&1; do
      [ $(( SECONDS - clicked )) -ge "$patience" ] && break
      # A menu still open long after the click missed it: tried again.
      [ $(( SECONDS - clicked )) -ge 15 ] && menu_shown >/dev/null 2>&1 && break
      "$probe" wake >/dev/null 2>&1
      sleep 0.2
    done
    "$@" >/dev/null 2>&1 && return 0
    echo "not seen 15 s after the click on \"Save as...\" (attempt $attempt)"
  done
  return 1
}

save_as_until dialog_window || fail "no window of $real appeared"
dialog="$(dialog_window)"
dialog_pid="$(xprop -id "$dialog" _NET_WM_PID | sed -n 's/.* = //p')"
echo "the dialog: window $dialog of $(readlink -f "/proc/$dialog_pid/exe") (process $dialog_pid)"

transient_for_host() { [ "$(as_decimal "$(window_property "$dialog" WM_TRANSIENT_FOR)")" = "$host_window" ]; }
wait_for "$patience" transient_for_host \
  || fail "the dialog is transient for $(window_property "$dialog" WM_TRANSIENT_FOR), not the host's window $host_window"

# Over the plug-in's window, its left part (the menu button, the side panel) still in sight.
read -r px py < <(xdotool getwindowgeometry "$plugin_window" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
tx=$(( px + x0 + 520 )); ty=$(( py + y0 + 60 ))
wmctrl -i -r "$dialog" -e "0,$tx,$ty,-1,-1"
# Where the client window lands within its frame is the window manager's: near is enough.
moved()
{
  local x y
  read -r x y < <(xdotool getwindowgeometry "$dialog" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
  [ $(( x - tx )) -ge -50 ] && [ $(( x - tx )) -le 50 ] && [ $(( y - ty )) -ge -80 ] && [ $(( y - ty )) -le 80 ]
}
wait_for "$patience" moved || fail "the dialog could not be moved over the plug-in's window"

# Returns once openbox has handled every event before this call (a click included): it is asked
# to change the number of desktops, which it does after those events, and back.
wm_caught_up()
{
  local n
  n="$(xprop -root _NET_NUMBER_OF_DESKTOPS | sed -n 's/.* = //p')"
  desktops_are() { [ "$(xprop -root _NET_NUMBER_OF_DESKTOPS | sed -n 's/.* = //p')" = "$1" ]; }
  wmctrl -n $(( n + 1 )) && wait_for "$patience" desktops_are $(( n + 1 )) \
    && wmctrl -n "$n" && wait_for "$patience" desktops_are "$n"
}

position_in() { local i=0 w; for w in $(root_windows _NET_CLIENT_LIST_STACKING); do [ "$w" = "$1" ] && { echo $i; return; }; i=$(( i + 1 )); done; echo -1; }
stacking() { root_windows _NET_CLIENT_LIST_STACKING | while read -r w; do printf '0x%x ' "$w"; done; }
active() { as_decimal "$(window_property root _NET_ACTIVE_WINDOW)"; }

printf 'host 0x%x, dialog 0x%x\n' "$host_window" "$dialog"
echo "stacking before the click (bottom to top): $(stacking)"
[ "$(position_in "$dialog")" -gt "$(position_in "$host_window")" ] || fail "the dialog is not above the host's window to begin with"

# A click on the plug-in's side panel: the window manager raises the host's window (and focuses
# it, or keeps the focus on a dialog that says it is modal, as kdialog does).
"$probe" click "$plugin_window" $(( x0 + 2 )) $(( y0 + 200 ))
# Where it landed: the host's window, or openbox's frame around it (the root's child).
under_pointer="$(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p')"
host_frame="$(as_decimal "$(xwininfo -children -id "$host_window" | sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p')")"
[ "$under_pointer" = "$host_window" ] || [ "$under_pointer" = "$host_frame" ] \
  || fail "the click landed on window $under_pointer, not the host's $host_window (frame $host_frame)"
wm_caught_up || fail "openbox did not answer after the click"
echo "active after the click: $(printf '0x%x' "$(active)"); the dialog's state: $(xprop -id "$dialog" _NET_WM_STATE | sed 's/.*= *//')"
echo "stacking after the click (bottom to top):  $(stacking)"
screenshot "$out/$name.png"
if [ "$(position_in "$dialog")" -gt "$(position_in "$host_window")" ]; then
  echo "the dialog stayed above the host's window"
else
  echo "FAIL: the host's window was raised over the dialog"; failed=1
fi

# Asked for again while the host's window has the focus: the window manager is asked to bring the
# dialog forward, and gives it the focus. The plug-in's message box (above everything, taking the
# focus itself) may follow at once, so every change of the active window is recorded meanwhile.
# (openbox keeps a transient dialog with its window, minimised, moved to another desktop or
# raised together: the focus is what a second request changes here.)
if xprop -id "$dialog" _NET_WM_STATE | grep -q _NET_WM_STATE_MODAL; then
  # openbox hands a modal dialog the focus whenever its window is activated, and JUCE closes the
  # menus of a process that has lost the focus: the plug-in menu cannot be relied on to open.
  echo "the dialog is modal: the second request is tried with a dialog that is not"
else
  stdbuf -oL xprop -root -spy _NET_ACTIVE_WINDOW >"$work/active.log" 2>&1 &
  spy_pid=$!
  # It prints the active window first: from then on it sees every change.
  wait_for "$patience" test -s "$work/active.log" || fail "xprop did not start watching"
  dialog_was_active() { grep -q "# $(printf '0x%x' "$dialog")\$" "$work/active.log"; }
  if save_as_until dialog_was_active; then
    echo "a second \"Save as...\" brought the dialog forward (active windows: $(sed -n 's/.*# *//p' "$work/active.log" | tr '\n' ' '))"
    [ "$(position_in "$dialog")" -gt "$(position_in "$host_window")" ] || { echo "FAIL: the dialog is below the host's window"; failed=1; }
    screenshot "$out/$name-brought-forward.png"
  else
    echo "FAIL: a second \"Save as...\" never gave the dialog the focus (active windows: $(sed -n 's/.*# *//p' "$work/active.log" | tr '\n' ' '))"
    failed=1
  fi
  kill "$spy_pid" 2>/dev/null; wait "$spy_pid" 2>/dev/null
fi

kill -0 "$host_pid" 2>/dev/null || fail "the host exited"
if grep -E "JUCE Assertion|ERROR: AddressSanitizer|runtime error" "$work/host.log"; then failed=1; fi
exit "$failed"
