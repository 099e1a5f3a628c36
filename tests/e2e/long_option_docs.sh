#!/usr/bin/env bash
# The long options are told of wherever a user reads about the options, and
# nothing there names one the program lacks: the manual page's OPTIONS
# entries, the README's table of options and the list in the Windows
# README.txt hold exactly the options of the binary's own list
# (--list-long-options), each with its words where it has a choice of them;
# and the manual's REPORT section names the report's options as the binary
# writes them.
# Usage: long_option_docs.sh path/to/quorrin
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
e2e_require groff

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$E2E_TMP

listing=$("$QUORRIN" --list-long-options </dev/null) || e2e_fail "--list-long-options ends with status $?"
# What a document must show for each option, one a line: "--strict",
# "--report=" for a value of its own naming ("--report=FILE"), and each word
# of a choice ("--mime=standard").
expected=$(while IFS=$'\t' read -r option kind rest; do
  if [ "$kind" = values ]; then
    tr '\t' '\n' <<<"$rest" | sed "s/^/$option/"
  else
    echo "$option"
  fi
done <<<"$listing" | LC_ALL=C sort -u)
[ -n "$expected" ] || e2e_fail "the binary lists no long option"
choices=$(sed -n 's/^\(--[^\t]*=\)\tvalues.*/\1/p' <<<"$listing")

# normalise: a document's terms, one a line, as the list above writes them:
# a value that is no word of a choice becomes the bare "=".
normalise() {
  local term
  while IFS= read -r term; do
    [ -n "$term" ] || continue
    case $term in
      *=*) grep -qxF -- "${term%%=*}=" <<<"$choices" || term=${term%%=*}= ;;
    esac
    echo "$term"
  done | LC_ALL=C sort -u
}

# check DOCUMENT TERMS: the terms must be the expected ones.
check() {
  local document=$1 terms
  terms=$(normalise <<<"$2")
  if [ "$terms" = "$expected" ]; then
    e2e_pass "$document tells of every long option"
    return
  fi
  local missing extra
  missing=$(LC_ALL=C comm -23 <(echo "$expected") <(echo "$terms") | tr '\n' ' ')
  extra=$(LC_ALL=C comm -13 <(echo "$expected") <(echo "$terms") | tr '\n' ' ')
  [ -z "$missing" ] || e2e_fail "$document does not tell of: $missing"
  [ -z "$extra" ] || e2e_fail "$document tells of what the program lacks: $extra"
}

# The manual page as a reader sees it: an entry's tag stands at the
# section's indent, its text below it further in; "--help Print ..." shares
# its line with the text.
rendered=$(groff -man -Tascii -P-cbou "$ROOT/packaging/quorrin.1" 2>/dev/null)
tags=$(sed -n '/^OPTIONS$/,/^[A-Z]/p' <<<"$rendered" |
       awk '/^              [^ ]/ && previous ~ /^       --/ { print previous } { previous = $0 }')
manual_terms=$(while IFS= read -r line; do
  line=${line#"       "}
  while [[ $line =~ ^(--[a-z][a-z-]*(=[^ ,]*)?)(, )?(.*)$ ]]; do
    echo "${BASH_REMATCH[1]}"
    [ -n "${BASH_REMATCH[3]}" ] || break
    line=${BASH_REMATCH[4]}
  done
done <<<"$tags")
check "the manual page's OPTIONS" "$manual_terms"

# The README's table rows, wherever among the user's documents it stands.
readme_terms=$(cat "$ROOT/README.md" "$ROOT"/docs/*.md 2>/dev/null | sed -n 's/^| `\(--[^`]*\)` |.*/\1/p')
check "README.md's table of options" "$readme_terms"

txt_terms=$(sed -n 's/^    \(--[a-z][a-z-]*\(=[^ ]*\)\{0,1\}\)\(  .*\)\{0,1\}$/\1/p' "$ROOT/windows/README.txt.in")
check "the Windows README.txt" "$txt_terms"

# The report's options as the binary writes them, against the manual's list.
cd "$work" || exit 1
printf abc >a.txt
"$QUORRIN" -Input a.txt --stdout --report=r.json >/dev/null 2>&1 </dev/null
written=$(sed -n '/^  "options": {/,/^  }/s/^    "\([^"]*\)".*/\1/p' r.json 2>/dev/null | paste -sd, - | sed 's/,/, /g')
told=$(sed -n '/^\.B options$/{n;s/^(\(.*\)),$/\1/p;}' "$ROOT/packaging/quorrin.1")
if [ -z "$written" ]; then
  e2e_fail "the binary wrote no report with options"
elif [ "$written" = "$told" ]; then
  e2e_pass "the manual's REPORT names the report's options: $told"
else
  e2e_fail "the report's options are ($written), the manual's REPORT says ($told)"
fi

e2e_finish
