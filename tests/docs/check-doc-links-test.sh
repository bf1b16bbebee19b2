#!/usr/bin/env bash
# The documentation link check on small fixtures: links that GitHub resolves pass, and each kind
# of broken link fails the check with a message naming it.
#   bash check-doc-links-test.sh path/to/check-doc-links.sh
set -euo pipefail
checker="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A README and docs/guide.md whose headings test GitHub's anchor rules.
make_fixture() {
  local dir="$1" readme_link="$2"
  mkdir -p "$dir/docs"
  printf 'plain text\n' >"$dir/LICENSE"
  cat >"$dir/docs/guide.md" <<'MD'
# Guide: the rules

## What's new, really?

## Notes

## Notes

## The `--help` text

## Über Größen

```
## Not a heading
```

Back to the [readme](../README.md#the-readme) and [this file](#notes).
MD
  cat >"$dir/README.md" <<MD
# The README

See $readme_link and [the web](https://example.invalid/x.md#nowhere).
Code is no link: \`[x](missing.md)\`.

\`\`\`
[y](missing-too.md)
\`\`\`
MD
}

pass=0 fail=0
expect() {
  local name="$1" link="$2" code="$3" message="$4" dir="$work/$1" out rc=0
  make_fixture "$dir" "$link"
  out="$(bash "$checker" "$dir" 2>&1)" || rc=$?
  if [ "$rc" -eq "$code" ] && grep -qF -- "$message" <<<"$out"; then
    pass=$((pass + 1))
  else
    fail=$((fail + 1))
    echo "FAIL $name: link $link gave exit code $rc (wanted $code, with \"$message\"):"
    echo "$out"
  fi
}

# name                link in the README                                  exit  message
expect file           '[g](docs/guide.md)'                                  0 "0 broken"
expect punctuation    '[g](docs/guide.md#whats-new-really)'                 0 "0 broken"
expect repeated       '[g](docs/guide.md#notes-1)'                          0 "0 broken"
expect code           '[g](docs/guide.md#the---help-text)'                  0 "0 broken"
expect letters        '[g](docs/guide.md#über-größen)'                      0 "0 broken"
expect title          '[g](docs/guide.md#guide-the-rules)'                  0 "0 broken"
expect own            '[g](#the-readme)'                                    0 "0 broken"
expect other-file     '[l](LICENSE)'                                        0 "0 broken"
expect no-file        '[g](docs/gide.md)'                                   1 "README.md:3: (docs/gide.md): no such file"
expect no-anchor      '[g](docs/guide.md#news)'                             1 "no heading with the anchor #news"
expect upper-case     "[g](docs/guide.md#What's-new-really)"                1 "no heading with the anchor #What's-new-really"
expect third-notes    '[g](docs/guide.md#notes-2)'                          1 "no heading with the anchor #notes-2"
expect fenced-heading '[g](docs/guide.md#not-a-heading)'                    1 "no heading with the anchor #not-a-heading"
expect own-missing    '[g](#guide)'                                         1 "no heading with the anchor #guide"
expect not-markdown   '[l](LICENSE#top)'                                    1 "an anchor into a file that is no markdown"

echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
