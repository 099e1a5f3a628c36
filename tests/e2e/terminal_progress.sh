#!/usr/bin/env bash
# The progress line of a long file on a real terminal (tmux): seen while a
# file takes seconds (its reads slowed down with fanotify), gone at the end,
# where the screen equals cell by cell, colours included, that of a run too
# quick for any; none under TERM=dumb; gone when a signal ends the run while
# it is shown; and output redirected into a file is byte for byte that of the
# quick run.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_require tmux python3 cmp head

UTF8=$(e2e_utf8_locale)
[ -n "$UTF8" ] || e2e_skip "no UTF-8 locale installed"

dir=$E2E_TMP/files
mkdir -p "$dir"
printf 'first' >"$dir/a.txt"
head -c 4000000 /dev/zero >"$dir/big.bin"
printf 'last' >"$dir/c.txt"

# slow NAME: every read of big.bin waits 250 ms (about three seconds for the
# file) until NAME's run is over; returns once that holds.
slow() {
  mkdir -p "$E2E_TMP/$1.state"
  e2e_hold_reads "$dir/big.bin" "$E2E_TMP/$1.state" 250
}
fast() { touch "$E2E_TMP/$1.state/stop"; }

# runner NAME [trapped]: a pane command; "trapped" keeps the wrapper alive
# through INT and TERM (the program gets default dispositions) to print the
# status a signal gave the program.
runner() {
  local file=$E2E_TMP/run_$1.sh
  {
    [ "${2:-}" = trapped ] && printf 'trap : INT TERM\n'
    printf 'cd %q || exit 99\nrm -f page.html\n' "$dir"
    printf '%q -Input "*" -Output page\n' "$QUORRIN"
    printf 'echo "rc=$?"\nexec sleep 600\n'
  } >"$file"
  echo "bash $file"
}

# The pane of a run too quick for a progress line, as text and with colours.
tmux_start quick 80 24 "$UTF8" "$(runner quick)"
wait_for "rc=0" >/dev/null || e2e_fail "the quick run did not end"
screen_text >"$E2E_TMP/quick.screen"
screen_sgr >"$E2E_TMP/quick.sgr"
tmux_stop

# watch NAME: the pane's screens every 50 ms until the run ends, one file each.
watch() {
  local n=0
  while ! screen_text | grep -q "^rc="; do
    screen_text >"$E2E_TMP/$1.seen.$n"
    n=$((n + 1))
    [ "$n" -lt 400 ] || break
    sleep 0.05
  done
}

before=$E2E_FAILURES
slow slow
tmux_start slow 80 24 "$UTF8" "$(runner slow)"
watch slow
fast slow
wait_for "rc=0" >/dev/null || e2e_fail "slow: the run did not end"
if ! cat "$E2E_TMP"/slow.seen.* | grep -qE '^2/3  big\.bin  [0-9]{1,3}%  [0-9.]+ [KM]iB of 3\.8 MiB  [0-9.]+ [KM]iB/s  [0-9]+:[0-9]{2} left$'; then
  e2e_fail "slow: no progress line seen while big.bin was read"
fi
if cat "$E2E_TMP"/slow.seen.* | grep -E '^(Processed big\.bin|2/3  big\.bin  )' | grep -q '^Processed big\.bin.*%'; then
  e2e_fail "slow: the progress line shows through the report"
fi
screen_text >"$E2E_TMP/slow.screen"
screen_sgr >"$E2E_TMP/slow.sgr"
cmp -s "$E2E_TMP/quick.screen" "$E2E_TMP/slow.screen" && cmp -s "$E2E_TMP/quick.sgr" "$E2E_TMP/slow.sgr" ||
  { e2e_fail "slow: the final screen differs from the quick run's"; diff "$E2E_TMP/quick.sgr" "$E2E_TMP/slow.sgr" | cat -v; }
tmux_stop
[ "$E2E_FAILURES" = "$before" ] && e2e_pass "a progress line while big.bin is read, the quick run's screen at the end"

# TERM=dumb: no cursor control, no progress line.
before=$E2E_FAILURES
slow dumb
E2E_PANE_ENV="TERM=dumb" tmux_start dumb 80 24 "$UTF8" "$(runner dumb)"
watch dumb
fast dumb
wait_for "rc=0" >/dev/null || e2e_fail "dumb: the run did not end"
grep -l ' of 3\.8 MiB' "$E2E_TMP"/dumb.seen.* >/dev/null 2>&1 && e2e_fail "dumb: a progress line under TERM=dumb"
tmux_stop
[ "$E2E_FAILURES" = "$before" ] && e2e_pass "none under TERM=dumb"

# A signal while the line is shown: the terminal's restore blanks it, so the
# pane holds the reports so far and the status, nothing of the line.
signal_case() {
  local name=$1 how=$2 status=$3 before=$E2E_FAILURES tries=1200
  slow "$name"
  tmux_start "$name" 80 24 "$UTF8" "$(runner "$name" trapped)"
  while ! screen_text | grep -q ' of 3\.8 MiB'; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] && ! screen_text | grep -q '^rc=' || { tries=0; break; }
    sleep 0.05
  done
  if [ "$tries" -gt 0 ]; then
    if [ "$how" = C-c ]; then
      keys C-c
    else
      pkill "-$how" -P "$(pane_pid)" -x quorrin
    fi
    wait_for "rc=$status" >/dev/null || e2e_fail "$name: no status $status"
    if screen_text | grep -qE ' of 3\.8 MiB|/s  [0-9]+:[0-9]{2} left'; then
      e2e_fail "$name: the progress line outlives the run"
      show_screen
    fi
    screen_text | grep -q '^Processed a\.txt' || e2e_fail "$name: the report before it is gone"
  else
    e2e_fail "$name: no progress line seen"
  fi
  fast "$name"
  tmux_stop
  [ "$E2E_FAILURES" = "$before" ] && e2e_pass "$name: the progress line blanked, status $status"
}
signal_case interrupted C-c 130
signal_case terminated TERM 143

# Redirected: the same bytes as a quick run.
before=$E2E_FAILURES
(cd "$dir" && rm -f page.html && LANG=$UTF8 "$QUORRIN" -Input '*' -Output page </dev/null >"$E2E_TMP/quick.log")
slow redirected
(cd "$dir" && rm -f page.html && LANG=$UTF8 "$QUORRIN" -Input '*' -Output page </dev/null >"$E2E_TMP/slow.log")
fast redirected
cmp "$E2E_TMP/quick.log" "$E2E_TMP/slow.log" || e2e_fail "redirected: a slow run's output differs from a quick one's"
[ "$E2E_FAILURES" = "$before" ] && e2e_pass "redirected output byte for byte as a quick run's"

e2e_finish
