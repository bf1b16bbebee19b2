#!/usr/bin/env bash
# Runs one test in a fresh private folder: HOME, the XDG folders and the LV2 path point into it
# (the LV2 path at the build's LV2 folder only), so no test reads or writes the user's files or
# loads an installed copy of the plug-in. The folder is removed afterwards.
# Usage: run-sandboxed.sh LV2_DIR COMMAND [ARGS...]
set -uo pipefail
lv2_dir="$1"; shift

sandbox="$(mktemp -d "${TMPDIR:-/tmp}/kvz-test-XXXXXXXX")" || exit 1
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$sandbox/home" "$sandbox/config" "$sandbox/data" "$sandbox/cache"

export KVZ_TEST_SANDBOX="$sandbox"
export HOME="$sandbox/home"
export XDG_CONFIG_HOME="$sandbox/config"
export XDG_DATA_HOME="$sandbox/data"
export XDG_CACHE_HOME="$sandbox/cache"
export LV2_PATH="$lv2_dir"
# Headless unless a test starts its own virtual display: JUCE opens ":0.0" when DISPLAY is
# unset or empty, and an X server coming and going there would end the test. A name without a
# colon is one Xlib cannot parse: XOpenDisplay fails at once, without trying any server.
export DISPLAY=kvz-no-display
unset WAYLAND_DISPLAY

"$@"
