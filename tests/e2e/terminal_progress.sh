#!/usr/bin/env bash
# The progress line of a long file on a real terminal (tmux): seen while a
# file takes seconds (its reads slowed down with fanotify), gone at the end,
# where the screen equals cell by cell, colours included, that of a run too
# quick for any; none under TERM=dumb; gone when a signal ends the run while
# it is shown; following the width when the window narrows; blanked by
# Ctrl-Z, with the stopped time left out after fg; and output redirected
# into a file is byte for byte that of the quick run.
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

# waits_for_line NAME: until the pane shows the progress line (0) or the
# run ends without one (1).
waits_for_line() {
  local tries=1200
  while ! screen_text | grep -q ' of 3\.8 MiB'; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] && ! screen_text | grep -q '^rc=' || return 1
    sleep 0.05
  done
}

# Narrowed from 80 to 30 columns while the line is shown: the line follows
# the width, and once the run is over no row holds anything of it.
before=$E2E_FAILURES
slow narrowed
tmux_start narrowed 80 24 "$UTF8" "$(runner narrowed)"
if waits_for_line; then
  tmx resize-window -t narrowed -x 30 -y 24
  sleep 1.5
  fast narrowed
  wait_for "rc=0" >/dev/null || e2e_fail "narrowed: the run did not end"
  if screen_text | grep -qE '[0-9]%|iB/s|iB of|:[0-9]{2} left'; then
    e2e_fail "narrowed: rows of the progress line stay on the screen"
    show_screen
  fi
  [ "$(screen_text | grep -c '^Processed ')" = 3 ] || { e2e_fail "narrowed: the reports are not all there"; show_screen; }
else
  fast narrowed
  e2e_fail "narrowed: no progress line seen"
fi
tmux_stop
[ "$E2E_FAILURES" = "$before" ] && e2e_pass "narrowed mid-file: the line follows the width and leaves nothing"

# rate_kib LINE: the rate a progress line shows, in KiB/s.
rate_kib() {
  echo "$1" | sed -nE 's/.*  ([0-9.]+) (B|KiB|MiB)\/s  .*/\1 \2/p' |
    awk '{ f = $2 == "MiB" ? 1024 : $2 == "KiB" ? 1 : 1 / 1024; printf "%d\n", $1 * f }'
}

# Ctrl-Z while the line is shown, then fg after four seconds: no line under
# the shell's words while stopped, and afterwards a rate that leaves the
# stopped time out (counted in, it would fall by a third or more).
before=$E2E_FAILURES
slow stopped
ln -sf "$QUORRIN" "$E2E_TMP/q"
tmux_start stopped 80 24 "$UTF8"
wait_for 'e2e$' >/dev/null || e2e_fail "stopped: no shell"
type_text "cd $(printf '%q' "$dir") && rm -f page.html && clear"
keys Enter
sleep 0.3
type_text "../q -Input '*' -Output page"
keys Enter
if waits_for_line; then
  sleep 0.3
  ahead=$(rate_kib "$(screen_text | grep ' of 3\.8 MiB' | tail -n 1)")
  keys C-z
  wait_for "Stopped" >/dev/null || e2e_fail "stopped: Ctrl-Z did not stop the run"
  if screen_text | grep -qE ' of 3\.8 MiB|:[0-9]{2} left'; then
    e2e_fail "stopped: the progress line stays under the shell's words"
    show_screen
  fi
  sleep 4
  type_text "fg"
  keys Enter
  after=""
  for _ in $(seq 1 100); do
    line=$(screen_text | sed -n '/^e2e\$ fg$/,$p' | grep ' of 3\.8 MiB' | tail -n 1)
    [ -n "$line" ] && { after=$(rate_kib "$line"); break; }
    sleep 0.05
  done
  if [ -z "$after" ] || [ -z "$ahead" ]; then
    e2e_fail "stopped: no rate seen before ($ahead) or after fg ($after)"
    show_screen
  # Counted, 4 s of stop after a fraction of a second of reading would take
  # the rate below a tenth; a loaded machine or an emulator moves it less.
  elif [ $((after * 100)) -lt $((ahead * 50)) ]; then
    e2e_fail "stopped: the rate fell from $ahead to $after KiB/s: the stop was counted"
  else
    echo "stopped: $ahead KiB/s before the stop, $after after fg"
  fi
else
  e2e_fail "stopped: no progress line seen"
fi
fast stopped
wait_for 'Processed c.txt' >/dev/null || e2e_fail "stopped: the run did not end after fg"
tmux_stop
[ "$E2E_FAILURES" = "$before" ] && e2e_pass "Ctrl-Z blanks the line; after fg the stop is left out of the rate"

# Redirected: the same bytes as a quick run.
before=$E2E_FAILURES
(cd "$dir" && rm -f page.html && LANG=$UTF8 "$QUORRIN" -Input '*' -Output page </dev/null >"$E2E_TMP/quick.log")
slow redirected
(cd "$dir" && rm -f page.html && LANG=$UTF8 "$QUORRIN" -Input '*' -Output page </dev/null >"$E2E_TMP/slow.log")
fast redirected
cmp "$E2E_TMP/quick.log" "$E2E_TMP/slow.log" || e2e_fail "redirected: a slow run's output differs from a quick one's"
[ "$E2E_FAILURES" = "$before" ] && e2e_pass "redirected output byte for byte as a quick run's"

e2e_finish
