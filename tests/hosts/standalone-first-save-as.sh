#!/usr/bin/env bash
# The first "Save as..." of a fresh install, in the Standalone on a virtual display (see
# with-xvfb.sh, which gives it an empty HOME and XDG folders): the plug-in menu's "Save as..."
# opens JUCE's own file browser inside the default preset folder, which did not exist before,
# and the name typed there is saved as a preset in it.
# Usage: standalone-first-save-as.sh APP XPROBE OUTPUT_DIR
set -uo pipefail
app="$1"; probe="$2"; out="$3"
mkdir -p "$out"
presets="$XDG_DATA_HOME/KV-Plugins/KV-ZENTRA_free/Presets"
saved="$presets/First.kvpreset"
log="$out/standalone-first-save-as.log"

[ -e "$XDG_DATA_HOME/KV-Plugins" ] && { echo "not a fresh install: $XDG_DATA_HOME/KV-Plugins exists"; exit 1; }

# Polls a command, 0.1 s apart, up to the given number of tries.
poll()
{
  local tries="$1"; shift
  for _ in $(seq "$tries"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

# No zenity or kdialog: JUCE's own browser, the one every desktop without them gets.
mkdir -p "$out/empty-path"
PATH="$out/empty-path" "$app" >"$log" 2>&1 &
pid=$!
failed=0

exited() { ! kill -0 "$pid" 2>/dev/null; }

finish()
{
  # A window with a dialog over it takes no close; one that shows after a close was not taken
  # is asked again.
  local tries=0
  until exited || [ "$tries" -ge 100 ]; do
    [ -n "${id:-}" ] && [ $(( tries % 30 )) -eq 0 ] && "$probe" close "$id" >/dev/null 2>&1
    sleep 0.1; tries=$(( tries + 1 ))
  done
  exited || { kill -KILL "$pid" 2>/dev/null; echo "still running after close"; failed=1; }
  wait "$pid" 2>/dev/null
  if grep -E "JUCE Assertion|ERROR: AddressSanitizer|runtime error" "$log"; then failed=1; fi
  exit "$failed"
}

found="$("$probe" find-name KV-ZENTRA_free 30)" || { echo "no window mapped"; failed=1; finish; }
read -r id _ _ ww wh <<<"$found"

# The editor (1126 x 432) fills the window below the wrapper's title bar, inside an equal border.
border=$(( (ww - 1126) / 2 ))
x0=$border; y0=$(( wh - 432 - border ))

# The plug-in menu shows: its background beside "Open Preset Folder", a row the pointer never
# highlights here.
menu_shown() { "$probe" check "$id" "$x0" "$y0" "380,198,dddddd,8"; }
menu_gone() { ! menu_shown; }
chooser_gone() { ! "$probe" find-name "save preset as" 0; }

# Drawn (title bar colour), then the plug-in menu open.
poll 100 "$probe" check "$id" "$x0" "$y0" "5,20,5c5c5c,0" || { echo "editor not drawn"; failed=1; finish; }
"$probe" click "$id" $(( x0 + 400 )) $(( y0 + 19 ))
poll 100 menu_shown || { echo "plug-in menu not open"; failed=1; finish; }
# JUCE takes no choice from a menu in its first quarter second.
sleep 0.5

# "Save as...", then the browser, within 20 s. A click the menu did not take (under load it may
# come to nothing) leaves the menu showing: click again.
deadline=$(( SECONDS + 20 ))
chooser=""
while [ -z "$chooser" ] && [ "$SECONDS" -lt "$deadline" ]; do
  "$probe" click "$id" $(( x0 + 426 )) $(( y0 + 78 ))
  if poll 30 menu_gone; then
    chooser="$("$probe" find-name "save preset as" $(( deadline - SECONDS > 0 ? deadline - SECONDS : 0 )))"
  else
    echo "the menu took no click: clicking again"
  fi
done
[ -n "$chooser" ] || { echo "no file browser"; "$probe" shot "$id" "$out/standalone-first-save-as.png"; failed=1; finish; }
read -r cid _ _ cw ch <<<"$chooser"

# The file name box (white) along the bottom, above the buttons.
poll 100 "$probe" check "$cid" 0 0 "$(( cw / 2 )),$(( ch - 63 )),ffffff,8" || { echo "file browser not drawn"; failed=1; }
"$probe" shot "$cid" "$out/standalone-first-save-as.png"
"$probe" click "$cid" $(( cw / 2 )) $(( ch - 63 ))
"$probe" type First
"$probe" key Return

if poll 200 test -s "$saved"; then
  grep -q '<KVZENTRAFREE' "$saved" && grep -q 'presetName="First"' "$saved" \
    || { echo "$saved is not the saved preset"; cat "$saved"; failed=1; }
  poll 100 chooser_gone || { echo "the file browser stays open after the save"; failed=1; }
else
  echo "no preset saved at $saved"
  ls -laR "$XDG_DATA_HOME" 2>&1 | head -20
  "$probe" shot "$id" "$out/standalone-first-save-as-window.png"
  failed=1
fi

finish
