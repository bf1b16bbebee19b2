#!/usr/bin/env bash
# Runs a test command on a private virtual display, with KVZ_XVFB=1 so that tests needing real
# windows run instead of skipping. No window manager runs there, so the atoms that JUCE 7 only
# looks up (WM_PROTOCOLS, WM_STATE, ...) do not exist and its first window dies of an X error;
# they are made first, on a server that keeps them (-noreset).
set -euo pipefail
exec xvfb-run -a -s "-noreset -screen 0 1600x900x24" sh -c '
  for atom in WM_PROTOCOLS WM_STATE WM_CHANGE_STATE WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING; do
    xprop -root -f "KVZ_$atom" 32a -set "KVZ_$atom" "$atom"
  done
  exec env KVZ_XVFB=1 "$@"' sh "$@"
