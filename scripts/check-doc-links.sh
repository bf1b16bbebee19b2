#!/usr/bin/env bash
# Checks every relative link in README.md and docs/*.md: the file it names exists, and an anchor
# (#...) names a heading of that file as GitHub spells it (lowercase, spaces to '-', punctuation
# dropped, a repeated heading's anchor numbered -1, -2, ...).
#   bash scripts/check-doc-links.sh [ROOT]      ROOT defaults to this checkout
set -euo pipefail
root="$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}" && pwd)"
# Letters beyond ASCII are letters in anchors too.
export LC_ALL=C.UTF-8

# The text of a file with fenced code blocks blanked, line numbers kept.
unfenced() {
  awk '/^[ \t]*(```|~~~)/ { fenced = !fenced; print ""; next } { print fenced ? "" : $0 }' "$1"
}

# The same without code spans either: what is left may hold links.
prose() {
  unfenced "$1" | sed 's/`[^`]*`//g'
}

# The anchors of a markdown file's headings, one a line (code in a heading counts as text).
anchors() {
  unfenced "$1" | sed -n 's/^#\{1,6\}[ \t]\{1,\}//p' | sed 's/[ \t]*#*[ \t]*$//' |
    sed 's/.*/\L&/; s/[^[:alnum:] _-]//g; s/ /-/g' |
    awk '{ n = seen[$0]++; print n ? $0 "-" n : $0 }'
}

files=("$root/README.md")
for f in "$root"/docs/*.md; do [ -e "$f" ] && files+=("$f"); done

checked=0 broken=0
for file in "${files[@]}"; do
  [ -f "$file" ] || { echo "missing: ${file#$root/}"; broken=$((broken + 1)); continue; }
  dir="$(dirname "$file")"
  while IFS=: read -r line link; do
    target="$(sed 's/^\[[^]]*\](\([^) ]*\).*/\1/' <<<"$link")"
    case "$target" in
      *://*|mailto:*) continue ;;
    esac
    checked=$((checked + 1))
    path="${target%%#*}" anchor=""
    [[ "$target" == *"#"* ]] && anchor="${target#*#}"
    if [ -z "$path" ]; then dest="$file"; else dest="$dir/$path"; fi
    where="${file#$root/}:$line: ($target)"
    if [ ! -e "$dest" ]; then
      echo "$where: no such file"; broken=$((broken + 1)); continue
    fi
    if [ -n "$anchor" ]; then
      if [[ "$dest" != *.md ]]; then
        echo "$where: an anchor into a file that is no markdown"; broken=$((broken + 1))
      elif ! anchors "$dest" | grep -qxF -- "$anchor"; then
        echo "$where: no heading with the anchor #$anchor"; broken=$((broken + 1))
      fi
    fi
  done < <(prose "$file" | grep -no '\[[^]]*\]([^)]*)' || true)
done

echo "$checked links checked in ${#files[@]} files, $broken broken"
[ "$broken" -eq 0 ]
