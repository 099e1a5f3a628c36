#!/usr/bin/env bash
# Names that would drive a terminal (escape sequences, line ends, C1 controls,
# bidirectional overrides) are shown with "?" in their place: read with
# `cat -v` from a pipe and from a file, under a UTF-8 locale and under C, and
# on a tmux pane, whose screen, title and colours they must leave alone.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_require tmux cat

UTF8=$(e2e_utf8_locale)
[ -n "$UTF8" ] || e2e_skip "no UTF-8 locale installed"

# name|shown, in printf's notation; one name per rule, then one with them all.
CASES=$(cat <<'EOF'
a\033[2J\033]0;pwned\007.png|a?[2J?]0;pwned?.png
b\nUnable to write page.html: No space left on device|b?Unable to write page.html: No space left on device
c\rd.png|c?d.png
e\tf.png|e?f.png
g\177h.png|g?h.png
i\23331mj.png|i?31mj.png
k\302\2332Jl.png|k?2Jl.png
m\342\200\256gnp.exe|m?gnp.exe
n\342\200\252o\342\200\254.png|n?o?.png
p\342\201\246q\342\201\251.png|p?q?.png
r\033\n\r\t\177\233\302\205\342\200\256\342\201\247.png|r?????????.png
s\303\251t\303\251 \346\227\245\346\234\254.png|s\303\251t\303\251 \346\227\245\346\234\254.png
EOF
)

dir=$E2E_TMP/names
mkdir -p "$dir"
expected=$E2E_TMP/expected
: >"$expected"
while IFS='|' read -r name shown; do
  # shellcheck disable=SC2059
  printf 'z' >"$dir/$(printf "$name")"
  # shellcheck disable=SC2059
  printf "Processed $shown\n" >>"$expected"
done <<<"$CASES"
# The listing's order, which is the reports' order.
LC_ALL=C sort -f "$expected" -o "$expected"

# reports FILE: the report lines of a console log.
reports() {
  grep -a '^Processed ' "$1"
}

check_log() {
  local what=$1 log=$2
  if ! cmp -s <(reports "$log" | cat -v) <(cat -v "$expected"); then
    e2e_fail "$what: the reports differ (cat -v: got, then wanted)"
    reports "$log" | cat -v
    cat -v "$expected"
  elif [ "$(grep -ac $'[\001-\011\013-\037\177]' "$log")" != 0 ]; then
    e2e_fail "$what: control bytes left in the log"
    cat -v "$log"
  else
    e2e_pass "$what"
  fi
}

for loc in "$UTF8" C; do
  (cd "$dir" && rm -f page.html && LANG=$loc LC_ALL=$loc "$QUORRIN" -Input '*' -Output page </dev/null | cat >"$E2E_TMP/pipe.log")
  check_log "pipe ($loc)" "$E2E_TMP/pipe.log"
  (cd "$dir" && rm -f page.html && LANG=$loc LC_ALL=$loc "$QUORRIN" -Input '*' -Output page </dev/null >"$E2E_TMP/file.log")
  check_log "file ($loc)" "$E2E_TMP/file.log"
done

# The page's own name, in the question and in the line of a page that cannot
# be written.
page=$'p\e[31m\n\xe2\x80\xaepage'
printf 'old' >"$dir/$page.html"
(cd "$dir" && printf n | "$QUORRIN" -Input '*' -Output "$page" | cat >"$E2E_TMP/prompt.log")
grep -aqxF '"p?[31m??page.html" already exists, replace? [Yes/No/Always]' "$E2E_TMP/prompt.log" ||
  { e2e_fail "the question shows the page's name unsafely"; cat -v "$E2E_TMP/prompt.log"; }
(cd "$dir" && "$QUORRIN" -Input '*' -Output $'no\e]0;x\a/page' </dev/null | cat >"$E2E_TMP/unwritable.log")
grep -aq '^Unable to write no?]0;x?/page.html: ' "$E2E_TMP/unwritable.log" ||
  { e2e_fail "the line of an unwritable page shows its name unsafely"; cat -v "$E2E_TMP/unwritable.log"; }
rm -f "$dir/$page.html"

# --- on a terminal -------------------------------------------------------------

cat >"$E2E_TMP/run.sh" <<EOF
cd $(printf '%q' "$dir") || exit 99
rm -f page.html
$(printf '%q' "$QUORRIN") -Input '*' -Output page
echo "rc=\$?"
exec sleep 600
EOF
tmux_start names 100 40 "$UTF8" "bash $E2E_TMP/run.sh"
tmx set-option -t names allow-rename on >/dev/null 2>&1 || true
title_before=$(tmx display-message -p -t names '#{pane_title}')
before=$E2E_FAILURES
if wait_for "rc=0" >/dev/null; then
  screen_text >"$E2E_TMP/screen"
  # shellcheck disable=SC2002
  shown=$(cat "$expected" | sed 's/ *$//')
  if [ "$(grep '^Processed ' "$E2E_TMP/screen")" != "$shown" ]; then
    e2e_fail "pane: the reports differ"
    show_screen
  fi
  grep -q "Quorrin    Version" "$E2E_TMP/screen" || e2e_fail "pane: the banner was cleared away"
  [ "$(tmx display-message -p -t names '#{pane_title}')" = "$title_before" ] || e2e_fail "pane: a name changed the title"
  screen_sgr >"$E2E_TMP/sgr"
  [ "$(sgr_classes "$E2E_TMP/sgr" "rc=0")" = dddd ] || e2e_fail "pane: a name left its colour behind"
  [ "$E2E_FAILURES" = "$before" ] && e2e_pass "pane"
else
  e2e_fail "pane: the run did not end"
fi
tmux_stop

e2e_finish
