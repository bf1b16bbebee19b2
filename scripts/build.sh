#!/usr/bin/env bash
# Configures the build folder once (Release, ninja when present) and builds the given targets,
# or everything (plug-ins in four formats, host command, tests, benchmarks) when none are given:
#   bash scripts/build.sh                      everything
#   bash scripts/build.sh kvzentra-host        the host command and what it needs
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KVZ_BUILD_DIR:-$root/build}"
jobs="${KVZ_JOBS:-$(nproc)}"

generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release
fi

targets=()
if [ $# -gt 0 ]; then targets=(--target "$@"); fi
cmake --build "$build" --parallel "$jobs" "${targets[@]}"
