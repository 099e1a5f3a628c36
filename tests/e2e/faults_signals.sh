#!/usr/bin/env bash
# SIGINT (Ctrl-C typed into the terminal) and SIGTERM while the overwrite
# prompt waits in a real terminal, for what terminal_prompt.sh does not look
# at: the terminal is raw only while the key is awaited, every setting that
# `stty -a` shows is back as before the run (not just icanon and echo), and
# text after the program's end is in the default colours.
# Usage: faults_signals.sh path/to/quorrin
set -uo pipefail
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_require tmux
binary=$QUORRIN
work=$E2E_TMP
socket=""
case=""
fail() { e2e_fail "[$case] $*"; }

# Polls the pane until it shows $1; false after about 60 s (a loaded machine).
wait_for_screen() {
  for _ in $(seq 1200); do
    tmux -S "$socket" capture-pane -p -t faults 2>/dev/null | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  return 1
}

wait_for_file() {
  for _ in $(seq 1200); do
    [ -s "$1" ] && return 0
    sleep 0.05
  done
  return 1
}

# The shell in the pane records the terminal before and after the run. A trap
# that runs a command (unlike an ignored signal) is not inherited, so the
# program gets Ctrl-C as usual while the shell lives on to report.
cat >"$work/pane.sh" <<'EOF'
#!/usr/bin/env bash
trap 'true' INT TERM
cd "$1"
stty -a >"$2/stty.before"
sh -c 'echo $$ >"$1/pid"; exec "$2" -Input "*.txt" -Output page' sh "$2" "$3"
echo "$?" >"$2/status.tmp"
stty -a >"$2/stty.after"
mv "$2/status.tmp" "$2/status"
echo "AFTER-MARK"
sleep 60
EOF

for case in sigint sigterm; do
  dir="$work/$case"
  state="$work/$case-state"
  mkdir -p "$dir" "$state"
  printf 'old page' >"$dir/page.html"
  printf 'abc' >"$dir/a.txt"

  socket="$work/$case.sock"  # a server of its own for each case
  tmux -S "$socket" -f /dev/null new-session -d -s faults -x 100 -y 30 \
    "TERM=xterm-256color bash '$work/pane.sh' '$dir' '$state' '$binary'"
  if ! wait_for_screen "[Yes/No/Always]"; then
    fail "the prompt never appeared"
    tmux -S "$socket" capture-pane -p -t faults
    continue
  fi
  wait_for_file "$state/pid" || { fail "no pid"; continue; }
  pid="$(cat "$state/pid")"
  tty="$(tmux -S "$socket" display -p -t faults '#{pane_tty}')"
  # While the key is awaited the terminal is raw: the test sees it is.
  waiting="$(stty -a -F "$tty")"
  grep -qw -- "-icanon" <<<"$waiting" || fail "canonical mode still on while waiting"

  if [ "$case" = sigint ]; then
    tmux -S "$socket" send-keys -t faults C-c
    expected=130
  else
    kill -TERM "$pid"
    expected=143
  fi
  wait_for_file "$state/status" || { fail "the program did not end"; kill -KILL "$pid" 2>/dev/null; continue; }
  wait_for_screen "AFTER-MARK" || fail "the shell did not go on"

  status="$(cat "$state/status")"
  [ "$status" = "$expected" ] || fail "exit status $status, expected $expected"
  for flag in icanon echo; do
    grep -qw -- "$flag" "$state/stty.after" || fail "$flag not restored: $(grep -o -- "-$flag" "$state/stty.after")"
  done
  # Every setting as before the run (the rows line aside, which stays equal too).
  diff <(tr ' ;' '\n\n' <"$state/stty.before" | sort) <(tr ' ;' '\n\n' <"$state/stty.after" | sort) >/dev/null ||
    fail "terminal settings differ: $(diff <(tr ' ;' '\n\n' <"$state/stty.before" | sort) \
      <(tr ' ;' '\n\n' <"$state/stty.after" | sort) | tr '\n' ' ')"
  # Text printed after the program's end is in the default colours. The
  # capture carries attributes across lines, so the last colour change before
  # the marker decides.
  screen="$(tmux -S "$socket" capture-pane -e -p -t faults)"
  last="$(grep -oE $'\e\\[[0-9;]*m' <<<"${screen%%AFTER-MARK*}" | tail -1)"
  grep -qxE $'(\e\\[(0|39|49|39;49|49;39)?m)?' <<<"$last" || fail "colours not reset: $(printf '%q' "$last")"
  e2e_pass "[$case] status $status, every terminal setting and the colours restored"
  tmux -S "$socket" kill-server 2>/dev/null
done

e2e_finish
