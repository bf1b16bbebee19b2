#!/usr/bin/env bash
# The Standalone's window, run on a virtual display (see with-xvfb.sh): it maps at the stored
# size, draws the title bar, body, row panel and tabs in their colours where they belong, takes
# a screenshot, and the application ends cleanly when the user clicks the window's close button.
# Done at the default size and at the stored double size.
# Usage: standalone-window.sh APP XPROBE OUTPUT_DIR
set -uo pipefail
app="$1"; probe="$2"; out="$3"
mkdir -p "$out"
settings="$XDG_CONFIG_HOME/KV-Plugins/KV-ZENTRA_free.settings"
failed=0

# Pixels of the editor, as x,y,RRGGBB,tolerance, at the default size (scaled for the double).
pixels=(
  "5,20,5c5c5c,0"      # title bar, left of the title
  "600,40,1f1f1f,0"    # body strip between the title bar and the mode panel
  "2,200,232323,0"     # mode panel, left of the row panel
  "2,427,232323,0"     # mode panel, below the tabs
)

run()
{
  local width="$1" height="$2" name="$3"
  local log="$out/$name.log"
  "$app" >"$log" 2>&1 &
  local pid=$!

  local found
  found="$("$probe" find-name KV-ZENTRA_free 30)" || { echo "$name: no window mapped"; kill "$pid"; return 1; }
  local id ww wh
  read -r id _ _ ww wh <<<"$found"
  # The editor fills the window below the wrapper's title bar, inside an equal border.
  local border=$(( (ww - width) / 2 ))
  local x0=$border y0=$(( wh - height - border ))
  local scale=$(( width / 1126 ))

  local scaled=()
  for p in "${pixels[@]}"; do
    IFS=, read -r px py colour tol <<<"$p"
    scaled+=("$((px * scale)),$((py * scale)),$colour,$tol")
  done

  # Wait until the plug-in has drawn (the first frames may still be the wrapper's); a busy
  # machine may take long.
  local ok=1 deadline=$(( SECONDS + 60 ))
  while [ "$SECONDS" -lt "$deadline" ]; do
    "$probe" check "$id" "$x0" "$y0" "${scaled[@]}" >/dev/null && { ok=0; break; }
    sleep 0.1
  done
  "$probe" check "$id" "$x0" "$y0" "${scaled[@]}" || true
  "$probe" shot "$id" "$out/$name.png"
  [ "$ok" -eq 0 ] || { echo "$name: colours not where they belong"; failed=1; }

  # The close button of the wrapper's title bar, right end of the bar. A busy machine may drop
  # a click (the window is still there): it is clicked again every 3 s.
  local bar=$(( wh - height - 2 * border ))
  local rc="" clicked=-3
  deadline=$(( SECONDS + 60 ))
  while [ "$SECONDS" -lt "$deadline" ]; do
    if [ $(( SECONDS - clicked )) -ge 3 ]; then
      "$probe" click "$id" $(( ww - border - bar / 2 - 2 )) $(( border + bar / 2 )) >/dev/null 2>&1
      clicked=$SECONDS
    fi
    if ! kill -0 "$pid" 2>/dev/null; then wait "$pid"; rc=$?; break; fi
    sleep 0.1
  done
  if [ -z "$rc" ]; then
    echo "$name: still running 60 s after its close button was first clicked (state $(ps -o stat= -p "$pid"));" \
         "window: $("$probe" find-name KV-ZENTRA_free 0 2>&1 || echo none)"
    kill -KILL "$pid"; wait "$pid" 2>/dev/null; failed=1
  elif [ "$rc" -ne 0 ]; then
    echo "$name: exited with $rc"; cat "$log"; failed=1
  fi
  if grep -E "JUCE Assertion|ERROR: AddressSanitizer|runtime error" "$log"; then failed=1; fi
}

run 1126 432 window-standalone-1126x432

# The size the settings file holds.
sed -i -e 's/window_width="[0-9]*"/window_width="2252"/' -e 's/window_height="[0-9]*"/window_height="864"/' "$settings"
grep -q 'window_width="2252"' "$settings" || { echo "no settings file written"; exit 1; }
run 2252 864 window-standalone-2252x864

exit "$failed"
