#!/usr/bin/env bash
# lv2info (lilv) must read the built bundle without error, and the bundle must declare
# 130 distinct parameters.
set -euo pipefail
lv2_dir="$1"; uri="$2"
out="$(LV2_PATH="$lv2_dir" lv2info "$uri" 2>&1)"
if echo "$out" | grep -qi "error"; then echo "$out"; exit 1; fi
echo "$out" | grep -q "Name: *KV-ZENTRA_free" || { echo "$out"; exit 1; }
ttl="$lv2_dir/KV-ZENTRA_free.lv2/dsp.ttl"
count="$(grep -c "a lv2:Parameter" "$ttl")"
distinct="$(grep -B1 "a lv2:Parameter" "$ttl" | grep -o '^plug:[A-Za-z0-9_]*$' | sort -u | wc -l)"
echo "parameters: $count, distinct: $distinct"
[ "$count" -eq 130 ] && [ "$distinct" -eq 130 ]
