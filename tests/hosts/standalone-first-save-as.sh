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

finish()
{
  [ -n "${id:-}" ] && "$probe" close "$id" >/dev/null 2>&1
  poll 100 bash -c "! kill -0 $pid" || { kill -KILL "$pid" 2>/dev/null; echo "still running after close"; failed=1; }
  wait "$pid" 2>/dev/null
  if grep -E "JUCE Assertion|ERROR: AddressSanitizer|runtime error" "$log"; then failed=1; fi
  exit "$failed"
}

found="$("$probe" find-name KV-ZENTRA_free 30)" || { echo "no window mapped"; failed=1; finish; }
read -r id _ _ ww wh <<<"$found"

# The editor (1126 x 432) fills the window below the wrapper's title bar, inside an equal border.
border=$(( (ww - 1126) / 2 ))
x0=$border; y0=$(( wh - 432 - border ))

# Drawn (title bar colour), then the plug-in menu open (its background under "Save as...").
poll 100 "$probe" check "$id" "$x0" "$y0" "5,20,5c5c5c,0" || { echo "editor not drawn"; failed=1; finish; }
"$probe" click "$id" $(( x0 + 400 )) $(( y0 + 19 ))
poll 100 "$probe" check "$id" "$x0" "$y0" "380,78,dddddd,8" || { echo "plug-in menu not open"; failed=1; finish; }
# JUCE takes no choice from a menu in its first quarter second; this wait only ever grows.
sleep 0.5
"$probe" click "$id" $(( x0 + 426 )) $(( y0 + 78 ))

chooser="$("$probe" find-name "save preset as" 20)" || { echo "no file browser"; "$probe" shot "$id" "$out/standalone-first-save-as.png"; failed=1; finish; }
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
else
  echo "no preset saved at $saved"
  ls -laR "$XDG_DATA_HOME" 2>&1 | head -20
  "$probe" shot "$id" "$out/standalone-first-save-as-window.png"
  failed=1
fi

finish
