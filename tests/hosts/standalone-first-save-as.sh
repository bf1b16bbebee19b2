#!/usr/bin/env bash
# The first "Save as..." of a fresh install, in the Standalone on a virtual display (see
# with-xvfb.sh, which gives it an empty HOME and XDG folders): the plug-in menu's "Save as..."
# opens JUCE's own file browser inside the default preset folder, which did not exist before,
# and the name typed there is saved as a preset in it.
#
# Every step waits for what it caused and checks it before the next: a starved machine only
# makes the run slower. The waits are bounded far beyond what a busy machine needs, so only a
# step that never happens ends the run; ctest's limit lies beyond their sum.
# Usage: standalone-first-save-as.sh APP XPROBE OUTPUT_DIR
set -uo pipefail
app="$1"; probe="$2"; out="$3"
mkdir -p "$out"
presets="$XDG_DATA_HOME/KV-Plugins/KV-ZENTRA_free/Presets"
saved="$presets/First.kvpreset"
log="$out/standalone-first-save-as.log"
name=First
patience=60

[ -e "$XDG_DATA_HOME/KV-Plugins" ] && { echo "not a fresh install: $XDG_DATA_HOME/KV-Plugins exists"; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/wait-for.sh"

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
  local deadline=$(( SECONDS + patience )) asked=-10
  until exited || [ "$SECONDS" -ge "$deadline" ]; do
    if [ -n "${id:-}" ] && [ $(( SECONDS - asked )) -ge 5 ]; then
      "$probe" close "$id" >/dev/null 2>&1; asked=$SECONDS
    fi
    sleep 0.1
  done
  exited || { kill -KILL "$pid" 2>/dev/null; echo "still running $patience s after the close"; failed=1; }
  wait "$pid" 2>/dev/null
  if grep -E "JUCE Assertion|ERROR: AddressSanitizer|runtime error" "$log"; then failed=1; fi
  exit "$failed"
}

fail() { echo "$1"; "$probe" shot "${2:-$id}" "$out/standalone-first-save-as-failed.png" >/dev/null 2>&1; failed=1; finish; }

found="$("$probe" find-name KV-ZENTRA_free "$patience")" || { echo "no window mapped"; failed=1; finish; }
read -r id _ _ ww wh <<<"$found"

# The editor (1126 x 432) fills the window below the wrapper's title bar, inside an equal border.
border=$(( (ww - 1126) / 2 ))
x0=$border; y0=$(( wh - 432 - border ))

# The browser is a window of its own, over the main one: while it exists, the main window's
# pixels on screen may be its pixels, so the menu is judged only while there is none.
chooser_window() { "$probe" find-name "save preset as" 0; }
chooser_gone() { ! chooser_window; }
# The plug-in menu shows: its background beside "Open Preset Folder", a row the pointer never
# highlights here.
menu_shown() { chooser_gone && "$probe" check "$id" "$x0" "$y0" "380,198,dddddd,8"; }

# Drawn (title bar colour), then the plug-in menu open.
wait_for "$patience" "$probe" check "$id" "$x0" "$y0" "5,20,5c5c5c,0" || fail "editor not drawn"
"$probe" click "$id" $(( x0 + 400 )) $(( y0 + 19 ))
wait_for "$patience" menu_shown || fail "plug-in menu not open"
# JUCE takes no choice from a menu in its first quarter second (counted from before it drew).
sleep 0.5

# "Save as...": the menu goes and the browser comes. Only a menu that still shows, with no
# browser, long after the click did not take it; then it is clicked again. A click sent while
# the menu was going would land on whatever lies below it, so the wait before is long.
chooser=""
for attempt in 1 2 3; do
  "$probe" click "$id" $(( x0 + 426 )) $(( y0 + 78 ))
  clicked=$SECONDS
  lost=0
  until chooser="$(chooser_window)"; do
    [ $(( SECONDS - clicked )) -ge "$patience" ] && break
    if [ $(( SECONDS - clicked )) -ge 15 ] && menu_shown; then lost=1; break; fi
    "$probe" wake >/dev/null 2>&1
    sleep 0.2
  done
  [ -n "$chooser" ] || [ "$lost" -eq 0 ] && break
  echo "the menu still showed 15 s after the click on \"Save as...\" (attempt $attempt): clicking again"
done
[ -n "$chooser" ] || fail "no file browser"
read -r cid _ _ _ _ <<<"$chooser"

# The file name box (white) along the bottom, above the buttons, at the window's size of now.
box_white()
{
  local g; g="$("$probe" find-name "save preset as" 0)" || return 1
  read -r _ _ _ cw ch <<<"$g"
  "$probe" check "$cid" 0 0 "$(( cw / 2 )),$(( ch - 63 )),ffffff,8"
}
wait_for "$patience" box_white || fail "file browser not drawn" "$cid"
read -r _ _ _ cw ch <<<"$(chooser_window)"
"$probe" shot "$cid" "$out/standalone-first-save-as.png"

# The name typed into the box, read back (select all, copy, the clipboard's text) before Return.
# Keys that went elsewhere leave the box without it: then the box is clicked and typed into again.
typed=""
for attempt in 1 2 3; do
  "$probe" click "$cid" $(( cw / 2 )) $(( ch - 63 ))
  "$probe" key ctrl+a
  "$probe" type "$name"
  "$probe" key ctrl+a
  "$probe" key ctrl+c
  typed="$("$probe" clipboard "$patience")" || typed="(nothing copied)"
  [ "$typed" = "$name" ] && break
  echo "the file box holds \"$typed\" after typing $name (attempt $attempt)"
  "$probe" shot "$cid" "$out/standalone-first-save-as-box-$attempt.png"
done
[ "$typed" = "$name" ] || fail "the name typed never reached the file box" "$cid"
"$probe" key Return

if wait_for "$patience" test -s "$saved"; then
  # Written whole before the rename into place, so a file that is there is complete.
  grep -q '<KVZENTRAFREE' "$saved" && grep -q "presetName=\"$name\"" "$saved" \
    || { echo "$saved is not the saved preset"; cat "$saved"; failed=1; }
  wait_for "$patience" chooser_gone || { echo "the file browser stays open after the save"; failed=1; }
else
  echo "no preset saved at $saved"
  ls -laR "$XDG_DATA_HOME" 2>&1 | head -20
  "$probe" shot "$id" "$out/standalone-first-save-as-window.png"
  failed=1
fi

finish
