#!/usr/bin/env bash
# Ctrl-Z at the overwrite prompt in a real terminal (tmux), then `fg`: while
# stopped the shell has its terminal as it left it (canonical input, echo);
# after `fg` the prompt is drawn again below the shell's lines, the cursor
# after it, and one key answers it without echo or Enter, as before the stop.
# A stop and `fg` outside the prompt change nothing of the run. A prompt
# wrapped over two rows is drawn again whole.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_require tmux stty

UTF8=$(e2e_utf8_locale)
[ -n "$UTF8" ] || e2e_skip "no UTF-8 locale installed"
PROMPT='"page.html" already exists, replace? [Yes/No/Always]'

dir=$E2E_TMP/work
mkdir -p "$dir"
printf 'not really a png\n' >"$dir/a.png"
printf 'an old page\n' >"$dir/page.html"

tmux_start suspend 100 40 "$UTF8"
wait_for 'e2e$' || exit 1
type_text "cd $(printf '%q' "$dir") && clear"
keys Enter
sleep 0.3
type_text "$(printf '%q' "$QUORRIN") -Input '*.png' -Output page; echo rc=\$?"
keys Enter
wait_for "$PROMPT" || exit 1

keys C-z
if wait_for "Stopped"; then
  e2e_pass "Ctrl-Z stops the program at the prompt"
fi
type_text "stty -a >$(printf '%q' "$E2E_TMP/stopped.txt")"
keys Enter
sleep 0.5
if grep -qw -- "-icanon" "$E2E_TMP/stopped.txt" || grep -qw -- "-echo" "$E2E_TMP/stopped.txt" ||
   ! grep -qw -- "icanon" "$E2E_TMP/stopped.txt"; then
  e2e_fail "while stopped the shell's terminal is not as it left it: $(grep -oE -- '-?(icanon|echo)\b' "$E2E_TMP/stopped.txt" | tr '\n' ' ')"
else
  e2e_pass "while stopped the terminal has canonical input and echo"
fi

type_text "fg"
keys Enter
# The prompt again, on a row below the shell's `fg` and the command it echoes.
again=""
for _ in $(seq 1 100); do
  fg_row=$(screen_text | grep -nx 'e2e\$ fg' | tail -n 1 | cut -d: -f1)
  last=$(screen_text | grep -nF -- "$PROMPT" | tail -n 1 | cut -d: -f1)
  if [ -n "$fg_row" ] && [ -n "$last" ] && [ "$last" -gt "$fg_row" ]; then
    again=$last
    break
  fi
  sleep 0.05
done
if [ -z "$again" ]; then
  e2e_fail "after fg the prompt is not drawn again"
  show_screen
else
  e2e_pass "after fg the prompt is drawn again"
  pos=$(tmx display-message -p -t "$E2E_SESSION" '#{cursor_x},#{cursor_y}')
  [ "$pos" = "${#PROMPT},$((again - 1))" ] ||
    e2e_fail "after fg the cursor is at $pos (x,y from 0), want ${#PROMPT},$((again - 1))"
fi

keys n
if wait_for "rc=1"; then
  e2e_pass "one key answers the prompt after fg, without Enter"
  if screen_text | grep -qx 'n'; then
    e2e_fail "the key was echoed"
    show_screen
  fi
else
  e2e_fail "the key after fg did not answer the prompt (line input?)"
  keys Enter
fi
grep -qx 'an old page' "$dir/page.html" || e2e_fail "the answer No changed the page"

type_text "stty -a >$(printf '%q' "$E2E_TMP/after.txt")"
keys Enter
sleep 0.5
if grep -qw -- "-icanon" "$E2E_TMP/after.txt" || grep -qw -- "-echo" "$E2E_TMP/after.txt"; then
  e2e_fail "after the answer the terminal is not restored"
fi
tmux_stop

# At 40 columns the prompt wraps onto a second row; after fg it is drawn
# again whole, both rows, below the shell's lines, and still answers.
ln -s "$QUORRIN" "$E2E_TMP/q"
tmux_start narrow 40 30 "$UTF8"
wait_for 'e2e$' || exit 1
type_text "cd $(printf '%q' "$dir") && clear"
keys Enter
sleep 0.3
type_text "../q -Input '*.png' -Output page"
keys Enter
wait_for 'Always]' || exit 1
keys C-z
wait_for "Stopped" >/dev/null || e2e_fail "narrow: Ctrl-Z did not stop the program"
type_text "fg"
keys Enter
drawn=""
for _ in $(seq 1 100); do
  fg_row=$(screen_text | grep -nx 'e2e\$ fg' | tail -n 1 | cut -d: -f1)
  if [ -n "$fg_row" ]; then
    # Below fg's row: the command the shell echoes, then the prompt's rows.
    drawn=$(screen_text | sed -n "$((fg_row + 2)),$((fg_row + 3))p" | tr -d '\n')
    [ "$drawn" = "$PROMPT" ] && break
  fi
  sleep 0.05
done
if [ "$drawn" = "$PROMPT" ]; then
  e2e_pass "after fg a prompt wrapped over two rows is drawn again whole"
else
  e2e_fail "after fg the wrapped prompt reads '$drawn'"
  show_screen
fi
keys n
sleep 0.3
type_text 'echo rc=$?'
keys Enter
wait_for "rc=1" >/dev/null || e2e_fail "narrow: the key after fg did not answer the prompt"

e2e_finish
