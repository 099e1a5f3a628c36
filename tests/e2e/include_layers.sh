#!/usr/bin/env bash
# .ci/layers.py on small trees of its own: the edges it must refuse, the
# circles it must find, and the tree that passes; then on the repository.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
layers=$ROOT/.ci/layers.py
command -v python3 >/dev/null || e2e_skip "no python3"

# tree NAME FILE:INCLUDE...: a tree under $E2E_TMP/NAME, each FILE holding
# the #include lines given for it (several for one file by repeating it).
tree() {
  local dir=$E2E_TMP/$1 spec file include
  shift
  mkdir -p "$dir"
  for spec in "$@"; do
    file=${spec%%:*}
    include=${spec#*:}
    mkdir -p "$dir/$(dirname "$file")"
    [ -z "$include" ] || printf '#include "%s"\n' "$include" >>"$dir/$file"
    touch "$dir/$file"
  done
  echo "$dir"
}

# expect NAME STATUS PATTERN TREE: layers.py on TREE exits STATUS and, where
# PATTERN is not empty, prints a line matching it.
expect() {
  local output status=0
  output=$(python3 "$layers" "$4" 2>&1) || status=$?
  if [ "$status" != "$2" ]; then
    e2e_fail "$1: exit $status, not $2: $output"
  elif [ -n "$3" ] && ! grep -qE "$3" <<<"$output"; then
    e2e_fail "$1: no line like '$3' in: $output"
  else
    e2e_pass "$1"
  fi
}

expect "a tree that only looks down passes" 0 "0 going up or sideways, 0 circles" \
  "$(tree good text/a.h: page/b.h:text/a.h app/c.cpp:page/b.h tests/support/s.h:app/c.cpp \
     tests/page/b_test.cpp:support/s.h tests/page/b_test.cpp:page/b.h tests/page/b_test.cpp:page/h.h \
     tests/page/h.h:)"
expect "the program looking up" 1 "page/ must not include app/" \
  "$(tree up page/a.h:app/b.h app/b.h:)"
expect "the program looking sideways" 1 "console/ must not include page/" \
  "$(tree sideways console/a.h:page/b.h page/b.h:)"
expect "the page looking at the console" 1 "page/ must not include console/" \
  "$(tree blind page/a.h:console/b.h console/b.h:)"
crowded=$(tree crowded text/a.h: page/b.h:text/a.h)
seq 1 1200 >>"$crowded/page/b.h"
expect "one folder holding most of the lines" 1 "page/ holds 100% of the program's" "$crowded"
expect "a test folder including another's" 1 "tests/page/ must not include e2e/" \
  "$(tree tests_sideways tests/page/a_test.cpp:e2e/w.h tests/e2e/w.h:)"
expect "tests/support including a test folder" 1 "tests/support/ must not include e2e/" \
  "$(tree support_up tests/support/s.h:e2e/w.h tests/e2e/w.h:)"
expect "a circle inside a folder" 1 "round: page/a.h -> page/b.h -> page/c.h -> page/a.h" \
  "$(tree circle page/a.h:page/b.h page/b.h:page/c.h page/c.h:page/a.h)"
expect "a file that includes itself" 1 "round: text/t.h -> text/t.h" \
  "$(tree self text/t.h:text/t.h)"
expect "a circle among the tests" 1 "round: tests/e2e/w.h -> tests/e2e/x.h -> tests/e2e/w.h" \
  "$(tree test_circle tests/e2e/w.h:e2e/x.h tests/e2e/x.h:e2e/w.h)"
expect "the repository" 0 "0 going up or sideways, 0 circles" "$ROOT"
e2e_finish
