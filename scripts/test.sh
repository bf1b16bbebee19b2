#!/usr/bin/env bash
# Sets up, builds and runs every test. The unit tests (the fuzz tests among them) also run once
# built under AddressSanitizer and UndefinedBehaviorSanitizer; KVZ_SKIP_SANITIZERS=1 skips that.
set -euo pipefail
# No stage reaches a display from outside the run, where another program's X server could end
# a test or the user would see our windows: JUCE opens ":0.0" when DISPLAY is unset or empty,
# so it is a name without a colon, which Xlib cannot parse (XOpenDisplay fails at once, without
# trying any server). The window tests start their own virtual display (with-xvfb.sh).
export DISPLAY=kvz-no-display
unset WAYLAND_DISPLAY
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KVZ_BUILD_DIR:-$root/build}"
jobs="${KVZ_JOBS:-$(nproc)}"

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

if [ "${KVZ_SKIP_SANITIZERS:-0}" != "1" ]; then
  asan="${KVZ_ASAN_BUILD_DIR:-$root/build-asan}"
  generator=()
  if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
  if [ ! -f "$asan/CMakeCache.txt" ]; then
    # -O1: sanitizers' usual level, and half the compile time of -O3 for JUCE's largest files.
    cmake -S "$root" -B "$asan" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG" \
          -DKVZ_SANITIZE=ON -DKVZ_BUILD_BENCH=OFF
  fi
  targets=(kvzentra_tests)
  # The window host test (with the VST3 it loads) where the X libraries and Xvfb are there.
  window_tests="$asan/tests/kvzentra_window_tests_artefacts/Release/kvzentra_window_tests"
  if cmake --build "$asan" --target help | grep -q "kvzentra_window_tests:"; then targets+=(kvzentra_window_tests); fi
  cmake --build "$asan" --parallel "$jobs" --target "${targets[@]}"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  # Sandboxed as under ctest; the ASan build has no LV2 bundle, so nothing loads from LV2_PATH.
  bash "$root/tests/run-sandboxed.sh" "$asan/core/KvZentraFree_artefacts/Release/LV2" \
       "$asan/tests/kvzentra_tests" --gtest_brief=1
  if [ -x "$window_tests" ]; then
    echo "== the VST3's window opened and closed under AddressSanitizer (leaks and logged assertions)"
    bash "$root/tests/hosts/with-xvfb.sh" 2600x1400 "$window_tests" --gtest_brief=1
  fi
  unset ASAN_OPTIONS UBSAN_OPTIONS
fi

ctest --test-dir "$build" --output-on-failure --parallel "$jobs" "$@"
