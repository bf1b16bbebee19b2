#!/usr/bin/env bash
# Sets up, builds, installs the plug-ins into the user's folders and plays the default pattern
# through the in-process host, writing kvzentra-out.mid and kvzentra-out.txt.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KVZ_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"
# Only what is installed and played: the tests and benchmarks are built by scripts/test.sh.
bash "$root/scripts/build.sh" KvZentraFree_VST KvZentraFree_VST3 KvZentraFree_LV2 KvZentraFree_Standalone kvzentra-host

artefacts="$build/core/KvZentraFree_artefacts/Release"
mkdir -p "$HOME/.vst" "$HOME/.vst3" "$HOME/.lv2"
cp -f "$artefacts/VST/libKV-ZENTRA_free.so" "$HOME/.vst/KV-ZENTRA_free.so"
rm -rf "$HOME/.vst3/KV-ZENTRA_free.vst3" "$HOME/.lv2/KV-ZENTRA_free.lv2"
cp -R "$artefacts/VST3/KV-ZENTRA_free.vst3" "$HOME/.vst3/"
cp -R "$artefacts/LV2/KV-ZENTRA_free.lv2" "$HOME/.lv2/"
echo "Installed: ~/.vst/KV-ZENTRA_free.so, ~/.vst3/KV-ZENTRA_free.vst3, ~/.lv2/KV-ZENTRA_free.lv2"
echo "Standalone: $artefacts/Standalone/KV-ZENTRA_free"

"$build/host/kvzentra-host" --tempo 120 --bars 4 --out kvzentra-out.mid "$@"
