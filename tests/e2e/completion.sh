#!/usr/bin/env bash
# The bash completion offers the option words in both spellings and in any
# letter case, file names only where the program takes a parameter, and a
# long option's words after its "="; the long options it offers are those
# that the binary's --help shows.
# Usage: completion.sh path/to/quorrin
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "${1:-quorrin}"

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
script=$here/../../packaging/quorrin.bash-completion
[ -f "$script" ] || e2e_skip "no completion script at $script"

# shellcheck source=../../packaging/quorrin.bash-completion
source "$script" || { echo "FAIL: sourcing the completion script"; exit 1; }
complete -p quorrin >/dev/null 2>&1 || { echo "FAIL: no completion registered for quorrin"; exit 1; }

work=$E2E_TMP
cd "$work" || exit 1
printf abc >"My Photo.PNG"
printf note >notes.txt
printf old >page.html
mkdir subdir
printf x >subdir/inner.txt


# complete_words WORDS...: the last word is the one under the cursor; the
# first names the program, which the completion asks for its long options.
program=$QUORRIN
complete_words() {
  COMP_WORDS=("$program" "${@:2}")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _quorrin "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
}

# expect DESCRIPTION EXPECTED WORDS...: EXPECTED holds the candidates, one a
# line, sorted.
expect() {
  local description=$1 expected=$2 got=""
  shift 2
  complete_words "$@"
  if [ "${#COMPREPLY[@]}" -gt 0 ]; then
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort)
  fi
  if [ "$got" != "$expected" ]; then
    e2e_fail "$description"
    echo "  words:    $*"
    echo "  expected: $(printf '%s' "$expected" | tr '\n' '|')"
    echo "  got:      $(printf '%s' "$got" | tr '\n' '|')"
  fi
}

lines() { printf '%s\n' "$@" | LC_ALL=C sort; }

# The long options as --help shows them, a placeholder value ("=FILE") cut
# back to its "=".
long_options=$("$QUORRIN" --help | sed -n 's/^  \(--[a-z-]*\(=[^ ]*\)\{0,1\}\).*/\1/p' |
               sed 's/=[A-Z][A-Z]*$/=/' | LC_ALL=C sort)
case $long_options in
  *--mime=standard*--report=*) ;;
  *) e2e_fail "--help shows no --mime=standard and --report=FILE: $(printf '%s' "$long_options" | tr '\n' '|')" ;;
esac
all_options=$({ lines -Usage -U -Replace -R -Hex -H -JavaScript -JS -Input -I -Output -O
                printf '%s\n' "$long_options"; } | LC_ALL=C sort)

expect "an empty word offers every option in both spellings" "$all_options" quorrin ""
expect "a lone dash offers every option" "$all_options" quorrin -
expect "a prefix in lower case finds the long and short forms" "$(lines -JavaScript -JS)" quorrin -j
expect "a prefix in upper case is matched too" "$(lines -Output -O)" quorrin -O
expect "a longer prefix leaves only the long form" "$(lines -Output)" quorrin -OUT
expect "a short form typed whole is offered with its long form" "$(lines -Hex -H)" quorrin -h
expect "a word that begins no option offers nothing" "" quorrin -x
expect "after a flag come options again" "$all_options" quorrin -Hex ""

expect "after -Input the files of the directory, not its directories" \
  "$(lines "My Photo.PNG" notes.txt page.html)" quorrin -Input ""
expect "after -i, in any case, a prefix of a file name" "$(lines "My Photo.PNG")" quorrin -i My
expect "a partly typed quoted name still finds its file" "$(lines "My Photo.PNG")" quorrin -I '"My Ph'
expect "a backslash-escaped blank still finds its file" "$(lines "My Photo.PNG")" quorrin -I 'My\ P'
expect "after -Output files and directories" \
  "$(lines "My Photo.PNG" notes.txt page.html subdir)" quorrin -Output ""
expect "after -OUTPUT a prefix of a file name" "$(lines page.html)" quorrin -Hex -OUTPUT pa
expect "after -o a path into a directory" "$(lines subdir/inner.txt)" quorrin -o subdir/
expect "an option word taken as the parameter of -Output is no option" \
  "$all_options" quorrin -Output -I ""
expect "an option-like word after -Input completes as a file name" "" quorrin -Input -Ou
expect "after a complete parameter come options again" "$all_options" quorrin -Input "*" ""
expect "two dashes offer the long options" "$long_options" quorrin --
expect "long options match in their own case only" "" quorrin --H
expect "a long option's prefix" "$(lines --mime=standard --mime=classic)" quorrin -Hex --mi
expect "--report= takes a file name whole" "$(lines --report=page.html)" quorrin --report=pa
expect "--report= split at the = as bash does" "$(lines page.html)" quorrin --report = pa
expect "after the = of --report a file name" "$(lines "My Photo.PNG" notes.txt page.html subdir)" quorrin --report =
expect "--files-from= takes a file name whole" "$(lines --files-from=notes.txt)" quorrin --files-from=no
expect "--files-from= split at the =" "$(lines subdir/inner.txt)" quorrin --files-from = subdir/
expect "a pattern after --include= is typed, not offered" "" quorrin --include=*
expect "--mime= offers its words whole" "$(lines --mime=standard --mime=classic)" quorrin --mime=
expect "--mime= with a prefix of one" "$(lines --mime=classic)" quorrin --mime=c
expect "after the = of --mime its words" "$(lines standard classic)" quorrin --mime =
expect "after the = of --mime and a prefix" "$(lines standard)" quorrin --mime = st
expect "a value no word of --mime begins" "" quorrin --mime = x
expect "a long option's word after -Input is the mask" "" quorrin -Input --report=

# A program that has no list of long options leaves the options of one dash.
program=$work/old-quorrin
cat >"$program" <<'EOF'
#!/bin/sh
echo "   Argument unknown: \"$1\""
exit 1
EOF
chmod +x "$program"
expect "without the program's list, the options of one dash" "$(lines -Hex -H)" quorrin -h
expect "without the program's list, no long option" "" quorrin --

e2e_finish
