#!/usr/bin/env bash
# The Standalone starts in a virtual display and keeps running until it is stopped.
set -uo pipefail
app="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
  timeout 8 xvfb-run -a -s "-screen 0 1600x900x24" "$app" >/dev/null 2>&1
rc=$?
# 124: still running when the timeout stopped it, which is what we want.
[ "$rc" -eq 124 ] || { echo "Standalone exited early with $rc"; exit 1; }
