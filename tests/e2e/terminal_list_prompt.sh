#!/usr/bin/env bash
# With the list of names on standard input (--files-from=-), the overwrite
# prompt takes its keys from the terminal, in a real one (tmux): the list is
# read whole, the keys typed answer, and the terminal is left as it was.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_require tmux stty

UTF8=$(e2e_utf8_locale)
[ -n "$UTF8" ] || e2e_skip "no UTF-8 locale installed"

PROMPT='"page.html" already exists, replace? [Yes/No/Always]'

# case_with NAME: a folder of two inputs and an old page; the pane pipes a
# list of one of them into the program, then records the status and modes.
case_with() {
  local name=$1 dir=$E2E_TMP/$1
  mkdir -p "$dir"
  printf abc >"$dir/a.png"
  printf def >"$dir/b.png"
  printf 'old page\n' >"$dir/page.html"
  cat >"$E2E_TMP/run_$name.sh" <<SCRIPT
cd $(printf '%q' "$dir") || exit 99
printf 'b.png\n' | $(printf '%q' "$QUORRIN") --files-from=- -Output page
rc=\$?
stty -a >$(printf '%q' "$E2E_TMP/stty_$name.txt") 2>&1
echo "rc=\$rc"
exec sleep 600
SCRIPT
  tmux_start "$name" 80 30 "$UTF8" "bash $E2E_TMP/run_$name.sh"
}

for answer in y n; do
  name=answer_$answer
  case_with "$name"
  if ! wait_for "$PROMPT"; then
    e2e_fail "$name: the prompt did not appear with the list on standard input"
    tmux_stop
    continue
  fi
  keys "$answer"
  if ! wait_for "rc="; then
    e2e_fail "$name: the program did not end after the key"
    tmux_stop
    continue
  fi
  shown=$(screen_text)
  page=$E2E_TMP/$name/page.html
  if [ "$answer" = y ]; then
    if grep -qx 'Processed b.png' <<<"$shown" && grep -qx 'rc=0' <<<"$shown" && grep -q jsFileBpng "$page" &&
       ! grep -q jsFileApng "$page"; then
      e2e_pass "$name: the key from the terminal answered Yes and the list chose b.png"
    else
      e2e_fail "$name: no page of b.png after Yes"
      show_screen
    fi
  elif grep -qx 'Aborded' <<<"$shown" && grep -qx 'rc=1' <<<"$shown" && [ "$(cat "$page")" = "old page" ]; then
    e2e_pass "$name: the key from the terminal answered No"
  else
    e2e_fail "$name: No did not keep the old page"
    show_screen
  fi
  if grep -qw -- "-icanon" "$E2E_TMP/stty_$name.txt" || grep -qw -- "-echo" "$E2E_TMP/stty_$name.txt"; then
    e2e_fail "$name: the terminal was not restored"
  fi
  tmux_stop
done

e2e_finish
