#!/usr/bin/env bash
# The overwrite prompt in a real terminal (tmux): keys that must be ignored,
# every answer key, the blanking of the answered prompt, a key typed ahead,
# Ctrl-C and SIGTERM while it waits, and the terminal's modes after every
# ending. Then the same prompt with standard input a pipe or /dev/null.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_require tmux cmp stty

UTF8=$(e2e_utf8_locale)
[ -n "$UTF8" ] || e2e_skip "no UTF-8 locale installed"

PROMPT='"page.html" already exists, replace? [Yes/No/Always]'
OLD_PAGE='an old page that must survive a No'
WIDTH=80

# new_case NAME: a fresh directory with one input and an existing page.
new_case() {
  local dir=$E2E_TMP/$1
  mkdir -p "$dir"
  printf 'not really a png\n' >"$dir/a.png"
  printf '%s\n' "$OLD_PAGE" >"$dir/page.html"
  cp "$dir/page.html" "$E2E_TMP/$1.old"
  echo "$dir"
}

# A pane command for case NAME: runs the program in its directory (after
# PRE, a shell snippet), then records the terminal's modes and the status.
# The wrapper traps INT and TERM so it outlives the program and reports the
# status a signal gave it; the program itself gets default dispositions.
runner() {
  local name=$1 pre=${2:-:} redirect=${3:-} dir=$E2E_TMP/$1
  cat >"$E2E_TMP/run_$name.sh" <<EOF
trap : INT TERM
cd $(printf '%q' "$dir") || exit 99
$pre
$(printf '%q' "$QUORRIN") -Input '*.png' -Output page $redirect
rc=\$?
echo "\$rc" >$(printf '%q' "$E2E_TMP/rc_$name.txt")
stty -a >$(printf '%q' "$E2E_TMP/stty_$name.txt") 2>&1
echo "rc=\$rc"
exec sleep 600
EOF
  echo "bash $E2E_TMP/run_$name.sh"
}

# The status that the pane shows, or empty. A program ended by a signal
# leaves the cursor where it was, so the line may stand after the prompt.
shown_status() {
  screen_text | sed -n 's/^\(.*[^0-9a-zA-Z]\)\{0,1\}rc=\([0-9][0-9]*\)$/\2/p' | head -n 1
}

# check_terminal NAME WHAT: the program (or the shell after it) left the
# terminal in canonical mode with echo.
check_terminal() {
  local file=$E2E_TMP/stty_$1.txt
  if [ ! -s "$file" ]; then
    e2e_fail "$2: no terminal modes recorded"
  elif grep -qw -- "-icanon" "$file" || grep -qw -- "-echo" "$file" ||
       ! grep -qw -- "icanon" "$file" || ! grep -qw -- "echo" "$file"; then
    e2e_fail "$2: terminal not restored: $(grep -oE -- '-?(icanon|echo|isig)\b' "$file" | tr '\n' ' ')"
  fi
}

check_unchanged() {
  if same_file "$E2E_TMP/$1/page.html" "$E2E_TMP/$1.old"; then
    e2e_pass "$2: page.html unchanged"
  else
    e2e_fail "$2: page.html was changed: $(head -c 200 "$E2E_TMP/$1/page.html" | cat -v)"
  fi
}

check_rewritten() {
  local page=$E2E_TMP/$1/page.html
  if [ -f "$page" ] && head -c 8 "$page" | cmp -s - <(printf '<html>\r\n') &&
     grep -q 'jsFileApng' "$page"; then
    e2e_pass "$2: page.html rewritten"
  else
    e2e_fail "$2: page.html not rewritten as a page: $(head -c 200 "$page" 2>&1 | cat -v)"
  fi
}

# Starts case NAME in its own session and waits for the prompt; sets ROW to
# the prompt's row. Returns 1 when the prompt never appears or looks wrong.
# REDIRECT (third argument) follows the command line, as in ">run.log".
open_prompt() {
  local name=$1
  tmux_start "$name" "$WIDTH" 30 "$UTF8" "$(runner "$name" "${2:-:}" "${3:-}")"
  if ! wait_for "$PROMPT"; then
    e2e_fail "$name: the prompt did not appear"
    return 1
  fi
  ROW=$(row_of "$PROMPT")
  if [ "$(row_text "$ROW")" != "$PROMPT" ]; then
    e2e_fail "$name: the prompt row reads '$(row_text "$ROW")'"
    show_screen
    return 1
  fi
}

# The cursor waits right after the prompt's text.
check_cursor_after_prompt() {
  local row=$1 pos
  pos=$(tmx display-message -p -t "$E2E_SESSION" '#{cursor_x},#{cursor_y}')
  if [ "$pos" != "${#PROMPT},$((row - 1))" ]; then
    e2e_fail "$2: cursor at $pos (x,y from 0), want ${#PROMPT},$((row - 1)) after the prompt"
  fi
}

# wait_status CASE [SECONDS]: until the program's status is recorded; long
# by default, for a loaded machine.
wait_status() {
  local tries=$((${2:-60} * 20))
  while [ "$tries" -gt 0 ]; do
    [ -n "$(shown_status)" ] && return 0
    sleep 0.05
    tries=$((tries - 1))
  done
  e2e_fail "$1: the program did not end"
  show_screen
  return 1
}

# --- keys that answer nothing -------------------------------------------------

name=ignored
new_case "$name" >/dev/null
if open_prompt "$name"; then
  row=$ROW
  check_cursor_after_prompt "$row" "prompt"
  keys Escape
  sleep 0.2
  keys Up Down Left Right Enter F1 Home PageDown
  keys x q
  sleep 0.5
  if [ -n "$(shown_status)" ]; then
    e2e_fail "ignored keys: the program ended with status $(shown_status)"
  elif [ "$(row_text "$row")" != "$PROMPT" ] || [ -n "$(row_text $((row + 1)))" ]; then
    e2e_fail "ignored keys: the prompt changed (echoed keys?)"
    show_screen
  else
    e2e_pass "arrows, Enter, Escape, F1, Home, PageDown, x and q leave the prompt waiting"
  fi
  check_cursor_after_prompt "$row" "prompt after ignored keys"
  check_unchanged "$name" "ignored keys"
  # A real answer still works after all of them.
  keys y
  if wait_status "answer after ignored keys"; then
    [ "$(shown_status)" = 0 ] || e2e_fail "answer y after ignored keys: status $(shown_status), want 0"
    check_rewritten "$name" "answer y after ignored keys"
  fi
fi
tmux_stop

# --- every answer key ------------------------------------------------------------

# key status what-the-prompt-row-shows-afterwards
ANSWERS=(
  "y 0 Processed a.png"
  "Y 0 Processed a.png"
  "a 0 Processed a.png"
  "A 0 Processed a.png"
  "n 1 Aborded"
  "N 1 Aborded"
)
for entry in "${ANSWERS[@]}"; do
  read -r key want_rc want_row <<<"$entry"
  name="answer_$key$( [ "$key" = "${key,,}" ] && echo lower || echo upper)"
  new_case "$name" >/dev/null
  open_prompt "$name" || { tmux_stop; continue; }
  row=$ROW
  keys "$key"
  if wait_status "answer $key"; then
    what="answer $key"
    [ "$(shown_status)" = "$want_rc" ] || e2e_fail "$what: status $(shown_status), want $want_rc"
    if screen_text | grep -qF "already exists"; then
      e2e_fail "$what: prompt text still on screen"
      show_screen
    fi
    # The prompt is blanked and the next output starts where it began.
    if [ "$(row_text "$row")" != "$want_row" ]; then
      e2e_fail "$what: prompt row reads '$(row_text "$row")', want '$want_row'"
      show_screen
    else
      e2e_pass "$what: prompt blanked, '$want_row' in its place"
    fi
    if [ "$want_rc" = 0 ]; then
      check_rewritten "$name" "$what"
    else
      check_unchanged "$name" "$what"
    fi
    check_terminal "$name" "$what"
  fi
  tmux_stop
done

# --- a prompt that does not fit its row ------------------------------------------------

# width height: 40x10 wraps the prompt onto a second row at the bottom, so the
# window scrolls; 52 columns hold its 52 characters exactly.
for size in 40x10 52x12; do
  name=narrow_$size
  new_case "$name" >/dev/null
  tmux_start "$name" "${size%x*}" "${size#*x}" "$UTF8" "$(runner "$name")"
  if wait_for "Always]"; then
    keys y
    if wait_status "prompt at $size"; then
      at=$(row_of "Processed a.png")
      if screen_text | grep -qE "already exists|Always\]"; then
        e2e_fail "prompt at $size: some of the prompt is still on screen"
        show_screen
      elif [ -z "$at" ] || [ "$(row_text "$at")" != "Processed a.png" ] ||
           [ "$(row_text $((at - 1)))" != ":: Parsing command line parameters" ] ||
           [ "$(row_text $((at + 1)))" != "rc=0" ]; then
        e2e_fail "prompt at $size: the report does not start where the prompt began"
        show_screen
      else
        e2e_pass "prompt at $size: blanked whole, the report in its place"
      fi
      check_rewritten "$name" "prompt at $size"
    fi
  else
    e2e_fail "prompt at $size: not shown"
  fi
  tmux_stop
done

# --- a key typed before the prompt is drawn -----------------------------------------

# The key waits in the terminal while the program has not started yet.
name=typed_ahead
new_case "$name" >/dev/null
tmux_start "$name" "$WIDTH" 30 "$UTF8" "$(runner "$name" "sleep 0.5")"
keys n
if wait_status "key typed ahead"; then
  [ "$(shown_status)" = 1 ] || e2e_fail "key typed ahead: status $(shown_status), want 1"
  if screen_text | grep -qx "Aborded"; then
    e2e_pass "a key typed before the prompt answers it"
  else
    e2e_fail "key typed ahead: no 'Aborded'"
    show_screen
  fi
  check_unchanged "$name" "key typed ahead"
  check_terminal "$name" "key typed ahead"
fi
tmux_stop

# The same from an interactive shell: the key comes in the same burst as
# the command line's Enter.
name=typed_with_command
dir=$(new_case "$name")
tmux_start "$name" "$WIDTH" 30 "$UTF8"
if wait_for 'e2e$'; then
  keys -l -- "cd $(printf '%q' "$dir") && $(printf '%q' "$QUORRIN") -Input '*.png' -Output page; echo \"rc=\$?\"; stty -a >$(printf '%q' "$E2E_TMP/stty_$name.txt")"
  keys Enter n
  if wait_status "key sent with the command"; then
    [ "$(shown_status)" = 1 ] || e2e_fail "key sent with the command: status $(shown_status), want 1"
    if screen_text | grep -qx "Aborded"; then
      e2e_pass "a key sent with the command line answers the prompt"
    else
      e2e_fail "key sent with the command: no 'Aborded'"
      show_screen
    fi
    check_unchanged "$name" "key sent with the command"
    sleep 0.2
    check_terminal "$name" "key sent with the command"
  fi
fi
tmux_stop

# --- ended while waiting ---------------------------------------------------------------

name=ctrl_c
new_case "$name" >/dev/null
if open_prompt "$name"; then
  keys C-c
  if wait_status "Ctrl-C"; then
    [ "$(shown_status)" = 130 ] && e2e_pass "Ctrl-C ends the prompt with status 130" ||
      e2e_fail "Ctrl-C: status $(shown_status), want 130"
    check_unchanged "$name" "Ctrl-C"
    check_terminal "$name" "Ctrl-C"
  fi
fi
tmux_stop

name=sigterm
new_case "$name" >/dev/null
if open_prompt "$name"; then
  wrapper=$(pane_pid)
  pid=$(pgrep -P "$wrapper" | head -n 1)
  if [ -z "$pid" ] || [ "$(cat "/proc/$pid/comm" 2>/dev/null)" != "$(basename "$QUORRIN" | cut -c1-15)" ]; then
    e2e_fail "SIGTERM: could not find the program under pane process $wrapper"
  else
    kill -TERM "$pid"
    if wait_status "SIGTERM"; then
      [ "$(shown_status)" = 143 ] && e2e_pass "SIGTERM ends the prompt with status 143" ||
        e2e_fail "SIGTERM: status $(shown_status), want 143"
      check_unchanged "$name" "SIGTERM"
      check_terminal "$name" "SIGTERM"
    fi
  fi
fi
tmux_stop

# The terminal goes away (its window closed): with SIGHUP's default action the
# program dies; with SIGHUP ignored its keyboard input has ended, which must
# answer No rather than wait or spin for ever.
for how in default ignored; do
  name=hangup_$how
  new_case "$name" >/dev/null
  pre=":"
  [ "$how" = ignored ] && pre="trap '' HUP"
  if open_prompt "$name" "$pre"; then
    pid=$(pgrep -P "$(pane_pid)" | head -n 1)
    tmux_stop
    tries=100
    while [ -n "$pid" ] && [ -e "/proc/$pid" ] && [ "$tries" -gt 0 ]; do
      sleep 0.05
      tries=$((tries - 1))
    done
    if [ -z "$pid" ]; then
      e2e_fail "hangup ($how): could not find the program"
    elif [ -e "/proc/$pid" ] && [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" != Z ]; then
      e2e_fail "hangup ($how): the program still runs 5 s after its terminal closed: $(ps -o pid,stat,pcpu,args -p "$pid" | tail -n 1)"
      kill -KILL "$pid" 2>/dev/null
    else
      e2e_pass "hangup ($how): the program ended"
    fi
    if [ "$how" = ignored ]; then
      got=$(cat "$E2E_TMP/rc_$name.txt" 2>/dev/null)
      [ "$got" = 1 ] || e2e_fail "hangup ($how): status '${got:-none}', want 1 (the answer No)"
    fi
    check_unchanged "$name" "hangup ($how)"
  fi
  tmux_stop
done

# --- standard output redirected, the keys from the terminal --------------------------

# The prompt is shown where the keys are typed and blanked there after the
# answer; the log keeps the prompt's line as it always had it.
# key status log-after-the-prompt width
REDIRECTED=(
  "y 0 Processed_a.png 80"
  "n 1 Aborded 80"
  "a 0 Processed_a.png 40"
)
for entry in "${REDIRECTED[@]}"; do
  read -r key want_rc want_log width <<<"$entry"
  want_log=${want_log//_/ }
  name=redirected_${key}_$width
  new_case "$name" >/dev/null
  what="output redirected, answer $key at width $width"
  # At 40 columns the prompt takes two rows.
  tmux_start "$name" "$width" 30 "$UTF8" "$(runner "$name" : ">run.log")"
  if ! wait_for "Always]"; then
    e2e_fail "$what: the prompt was not shown on the terminal"
    show_screen
    tmux_stop
    continue
  fi
  keys "$key"
  if wait_status "$what"; then
    [ "$(shown_status)" = "$want_rc" ] || e2e_fail "$what: status $(shown_status), want $want_rc"
    if screen_text | grep -qE "already exists|Always\]"; then
      e2e_fail "$what: the prompt stays on the terminal"
      show_screen
    elif [ "$(screen_text | grep -v '^$' | head -n 1)" != "rc=$want_rc" ]; then
      e2e_fail "$what: the status does not stand where the prompt began"
      show_screen
    else
      e2e_pass "$what: prompt shown on the terminal and blanked there"
    fi
    log=$E2E_TMP/$name/run.log
    if [ "$(grep -A1 -F "$PROMPT" "$log")" = "$PROMPT"$'\n'"$want_log" ] && ! grep -q $'\e' "$log"; then
      e2e_pass "$what: the log holds the prompt line and '$want_log'"
    else
      e2e_fail "$what: the log reads: $(cat -v "$log")"
    fi
    [ "$want_rc" = 0 ] && check_rewritten "$name" "$what" || check_unchanged "$name" "$what"
    check_terminal "$name" "$what"
  fi
  tmux_stop
done

name=redirected_ctrl_c
new_case "$name" >/dev/null
if open_prompt "$name" : ">run.log"; then
  keys C-c
  if wait_status "output redirected, Ctrl-C"; then
    [ "$(shown_status)" = 130 ] || e2e_fail "output redirected, Ctrl-C: status $(shown_status), want 130"
    # The shell's next words start on a line of their own.
    if screen_text | grep -qx "rc=130"; then
      e2e_pass "output redirected, Ctrl-C: status 130, the line after the prompt ended"
    else
      e2e_fail "output redirected, Ctrl-C: the status line shares the prompt's row"
      show_screen
    fi
    check_unchanged "$name" "output redirected, Ctrl-C"
    check_terminal "$name" "output redirected, Ctrl-C"
  fi
fi
tmux_stop

# --- standard input not a terminal --------------------------------------------------------

# run_piped NAME FEED: FEED is "y", "" (an empty pipe) or "null" (</dev/null).
run_piped() {
  local dir=$E2E_TMP/$1 out=$E2E_TMP/$1.out rc
  case $2 in
    null) (cd "$dir" && timeout 10 "$QUORRIN" -Input '*.png' -Output page </dev/null >"$out" 2>&1) ;;
    *) (cd "$dir" && printf '%s' "$2" | timeout 10 "$QUORRIN" -Input '*.png' -Output page >"$out" 2>&1) ;;
  esac
  rc=$?
  echo "$rc"
}

name=pipe_yes
new_case "$name" >/dev/null
rc=$(run_piped "$name" y)
[ "$rc" = 0 ] || e2e_fail "printf y |: status $rc, want 0: $(cat -v "$E2E_TMP/$name.out")"
grep -qx "Processed a.png" "$E2E_TMP/$name.out" || e2e_fail "printf y |: no 'Processed a.png': $(cat -v "$E2E_TMP/$name.out")"
if grep -q $'\e' "$E2E_TMP/$name.out"; then
  e2e_fail "printf y |: escape sequences in output that is not a terminal"
fi
check_rewritten "$name" "printf y |"

for feed in "" null; do
  name=pipe_${feed:-empty}
  what=$([ "$feed" = null ] && echo "</dev/null" || echo "printf '' |")
  new_case "$name" >/dev/null
  rc=$(run_piped "$name" "$feed")
  [ "$rc" = 1 ] || e2e_fail "$what: status $rc, want 1 (124 means it waited for a key)"
  if grep -qx "Aborded" "$E2E_TMP/$name.out"; then
    e2e_pass "$what: Aborded"
  else
    e2e_fail "$what: no 'Aborded' line: $(cat -v "$E2E_TMP/$name.out")"
  fi
  check_unchanged "$name" "$what"
done

e2e_finish
