#!/usr/bin/env bash
# The manual page formats without a single warning, on a plain and on a UTF-8
# terminal, carries the project's version as it stands in the source tree (it
# is installed as it is), and names every option of the program with its
# short form.
# Usage: man_page.sh path/to/quorrin
set -u
. "$(dirname "$0")/lib.sh"

binary=${1:-}
# The usage screen is read in a scratch directory, so a relative path must not break.
case $binary in "" | /*) ;; *) binary=$PWD/$binary ;; esac
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
page=$here/../../packaging/quorrin.1
e2e_init "${binary:-quorrin}"
[ -f "$page" ] || { echo "FAIL: no manual page at $page"; exit 1; }
e2e_require groff

work=$E2E_TMP
cp "$page" "$work/quorrin.1"

if grep -n '@[A-Za-z_]*@' "$page"; then
  e2e_fail "the page holds placeholders, which nothing fills"
fi
version=$(sed -n 's/^project(quorrin VERSION \([0-9.]*\).*/\1/p' "$here/../../CMakeLists.txt")
if ! grep -q "^\.TH QUORRIN 1 [0-9-]* \"quorrin $version\" " "$page"; then
  e2e_fail "the page's title line does not name version ${version:-?} of CMakeLists.txt:"
  grep -n '^\.TH' "$page"
fi
# lint NAME COMMAND...: the command prints nothing but its findings (groff
# with -z formats into nothing; mandoc -Tlint prints findings on stdout).
lint() {
  local name=$1 messages status=0
  shift
  messages=$("$@" 2>&1) || status=$?
  if [ -n "$messages" ] || [ "$status" -ne 0 ]; then
    e2e_fail "$name reports (status $status):"
    printf '%s\n' "$messages"
  fi
}

lint "groff (ascii)" groff -ww -b -man -Tascii -z "$work/quorrin.1"
lint "groff (utf8)" groff -ww -b -man -Tutf8 -z "$work/quorrin.1"
if command -v mandoc >/dev/null 2>&1; then
  lint "mandoc -Tlint" mandoc -Tlint -Wwarning "$work/quorrin.1"
else
  echo "note: mandoc is not installed; only groff checked the page"
fi

# Every option row of the usage screen must be described, as "-Name, -N".
rendered=$(groff -man -Tascii -P-cbou "$work/quorrin.1" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT EXAMPLES; do
  if ! grep -qx "$section" <<<"$rendered"; then
    e2e_fail "no section $section"
  fi
done

if [ -n "$binary" ] && [ -x "$binary" ]; then
  usage=$(cd "$work" && "$binary" -Usage </dev/null 2>/dev/null)
  names=$(sed -n 's/^   \(-[A-Za-z]*\).*/\1/p' <<<"$usage")
  if [ -z "$names" ]; then
    e2e_fail "no option rows in the usage screen of $binary"
  fi
  for name in $names; do
    short=-$(LC_ALL=C tr -cd '[:upper:]' <<<"$name")
    if ! grep -Eq "^ +$name( [^,]*)?, $short( |$)" <<<"$rendered"; then
      e2e_fail "option $name is not described as \"$name, $short\""
    fi
  done
else
  echo "note: no binary given; option rows not compared"
fi

e2e_finish
