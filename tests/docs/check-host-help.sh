#!/usr/bin/env bash
# kvzentra-host --help, through the built binary: it names every exit code and docs/host.md,
# every option it lists is one the host takes, every option the host's parser takes is listed,
# and docs/host.md and the README's option table list them too; it points to docs/parameters.md.
#   bash check-host-help.sh path/to/kvzentra-host SOURCE_DIR
set -uo pipefail
host="$(realpath "$1")" source="$(cd "$2" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

pass=0 fail=0
check() {
  local what="$1"; shift
  if "$@"; then pass=$((pass + 1)); else fail=$((fail + 1)); echo "FAIL: $what"; fi
}

help="$("$host" --help)"; rc=$?
check "--help exits with 0 (it exited with $rc)" test "$rc" -eq 0
check "-h prints the same as --help" test "$("$host" -h)" = "$help"

# The exit codes, each on a line of its own under "exit codes:".
codes="$(sed -n '/^exit codes:/,/^$/p' <<<"$help")"
for code in 0 1 2 signal; do
  check "--help names exit code $code" grep -qE "^  $code +[a-z]" <<<"$codes"
  check "docs/host.md names exit code $code" grep -qiE "^\| ($code|death by a $code) \|" "$source/docs/host.md"
done
check "--help points to docs/host.md" grep -qF "docs/host.md" <<<"$help"
check "docs/host.md exists" test -f "$source/docs/host.md"
check "--help points to docs/parameters.md" grep -qF "docs/parameters.md" <<<"$help"
check "docs/parameters.md exists" test -f "$source/docs/parameters.md"

# The options --help lists, with the value each takes (an upper-case word after it).
listed="$(sed -nE 's/^  (-[a-z], )?(--[a-z-]+)( [A-Z]+)? .*/\2\3/p' <<<"$help")"
check "--help lists options" test -n "$listed"

while read -r option value; do
  [ "$option" = "--help" ] && continue
  # Taken by the parser, the option lets it go on to the next argument, which it refuses.
  args=("$option")
  [ -n "$value" ] && args+=(1)
  out="$("$host" "${args[@]}" --kvz-no-such-option 2>&1 >/dev/null)"; rc=$?
  check "$option is taken by the host (exit code $rc: $(head -1 <<<"$out"))" \
    grep -qF "unknown argument: --kvz-no-such-option" <<<"$out"
  check "docs/host.md's option table lists $option" grep -qE "^\| \`$option[ \`]" "$source/docs/host.md"
  check "the README's option table lists $option" grep -qE "^\| \`$option[ \`]|/ \`$option[ \`]" "$source/README.md"
done <<<"$listed"

# Every option the parser compares an argument with is listed.
parsed="$(grep -oE 'arg == "--[a-z-]+"' "$source/host/HostMain.cpp" | grep -oE -- '--[a-z-]+')"
check "the parser's options are found in host/HostMain.cpp" test -n "$parsed"
for option in $parsed; do
  check "--help lists $option, which the parser takes" grep -qE -- "^  (-[a-z], )?$option( |$)" <<<"$help"
done

echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
