#!/usr/bin/env bash
# Lines are seen when they are printed, not when the run ends: while the read
# of a later file is held (fanotify), a reader at the other end of a pipe, a
# file and a tmux pane already show the banner and the first file's report,
# and an answered prompt is already blanked. Lines batched into a pipe are
# out too, whichever thread's read is held.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_require tmux python3 taskset

UTF8=$(e2e_utf8_locale)
[ -n "$UTF8" ] || e2e_skip "no UTF-8 locale installed"
TITLE="Quorrin    Version 0.1    2015"

# new_case NAME: a directory of three inputs; the read of b.txt will be held.
new_case() {
  local dir=$E2E_TMP/$1
  mkdir -p "$dir" "$E2E_TMP/$1.state"
  printf 'first' >"$dir/a.txt"
  printf 'second' >"$dir/b.txt"
  printf 'third' >"$dir/c.txt"
  echo "$dir"
}

# hold NAME: holds the first read of b.txt in case NAME; returns once armed.
hold() {
  e2e_hold_reads "$E2E_TMP/$1/b.txt" "$E2E_TMP/$1.state"
}

# until_held NAME: waits (up to 20 s) until the program's read of b.txt waits.
until_held() {
  local tries=400
  while [ ! -e "$E2E_TMP/$1.state/held" ] && [ "$tries" -gt 0 ]; do
    sleep 0.05
    tries=$((tries - 1))
  done
  [ -e "$E2E_TMP/$1.state/held" ]
}

release() {
  touch "$E2E_TMP/$1.state/release" "$E2E_TMP/$1.state/stop"
}

# --- a pipe and a file: the reader has the lines while b.txt is held ---------

# check_redirected NAME HOW: HOW is "pipe" or "file".
check_redirected() {
  local name=$1 how=$2 dir log
  local before=$E2E_FAILURES
  dir=$(new_case "$name")
  log=$E2E_TMP/$name.log
  hold "$name"
  if [ "$how" = pipe ]; then
    (cd "$dir" && LANG=$UTF8 "$QUORRIN" -Input '*.txt' -Output page </dev/null | cat >"$log") &
  else
    (cd "$dir" && LANG=$UTF8 "$QUORRIN" -Input '*.txt' -Output page </dev/null >"$log") &
  fi
  local run=$!
  if ! until_held "$name"; then
    e2e_fail "$how: the read of b.txt was never held"
  else
    sleep 0.2  # anything still on its way has arrived by now
    grep -qF "$TITLE" "$log" || e2e_fail "$how: no banner while b.txt is read"
    grep -qx "Processed a.txt" "$log" || e2e_fail "$how: no line for a.txt while b.txt is read"
    grep -q "b.txt" "$log" && e2e_fail "$how: b.txt reported before its read ended"
  fi
  release "$name"
  wait "$run"
  grep -qx "Processed c.txt" "$log" || e2e_fail "$how: the run did not finish"
  [ "$E2E_FAILURES" = "$before" ] && e2e_pass "$how: lines seen while a later file is read"
}
check_redirected pipe pipe
check_redirected file file

# A page that is a FIFO no one reads blocks its opening: the banner and the
# parser's lines are out before that.
check_fifo_page() {
  local before=$E2E_FAILURES dir log=$E2E_TMP/fifo.log
  dir=$(new_case fifo)
  mkfifo "$dir/page.html"
  (cd "$dir" && "$QUORRIN" -Input '*.txt' -Output page </dev/null >"$log") &
  local run=$! tries=100
  while ! grep -q "Parsing command line" "$log" 2>/dev/null && [ "$tries" -gt 0 ]; do
    sleep 0.05
    tries=$((tries - 1))
  done
  grep -qF "$TITLE" "$log" || e2e_fail "fifo: no banner while the page's opening waits"
  grep -q "Parsing command line" "$log" || e2e_fail "fifo: no parser line while the page's opening waits"
  cat "$dir/page.html" >/dev/null
  wait "$run"
  [ "$E2E_FAILURES" = "$before" ] && e2e_pass "fifo: the banner before the page's opening"
}
check_fifo_page

# --- lines batched into a pipe: none of them waits on a held read ------------

# check_batched CORES KIND: 400 small files, the 301st held (KIND "small"), or
# a large one there whose pieces several threads read (KIND "large"). While
# it is held, the reader has every line before it and none after, whoever
# reads it: main on one processor, a reader or main's own team on more.
check_batched() {
  local cores=$1 kind=$2 name="batch$3" dir log run i
  local before=$E2E_FAILURES
  dir=$E2E_TMP/$name
  log=$E2E_TMP/$name.log
  mkdir -p "$dir" "$E2E_TMP/$name.state"
  for i in $(seq 1000 1399); do printf 'file %s' "$i" >"$dir/s$i.txt"; done
  [ "$kind" = large ] && head -c $((2 << 20)) /dev/zero >"$dir/s1300.txt"
  e2e_hold_reads "$dir/s1300.txt" "$E2E_TMP/$name.state"
  (cd "$dir" && taskset -c "$cores" "$QUORRIN" -Input '*.txt' -Output page </dev/null | cat >"$log") &
  run=$!
  local what="$kind file held on cores $cores"
  if ! until_held "$name"; then
    e2e_fail "$what: the read of s1300.txt was never held"
  else
    sleep 0.2  # anything still on its way has arrived by now
    local seen
    seen=$(grep -c '^Processed s1[012][0-9][0-9].txt$' "$log")
    [ "$seen" = 300 ] || e2e_fail "$what: $seen of the 300 lines before it while it is held"
    grep -q 's13[0-9][0-9]' "$log" && e2e_fail "$what: a line of it or after it before its read ended"
  fi
  release "$name"
  wait "$run"
  grep -qx "Processed s1399.txt" "$log" || e2e_fail "$what: the run did not finish"
  [ "$E2E_FAILURES" = "$before" ] && e2e_pass "$what: the lines before it are out"
}
last=$(($(nproc) - 1))
case=0
for cores in 0 0,1 "0-$last"; do
  for kind in small large; do
    case=$((case + 1))
    check_batched "$cores" "$kind" "$case"
  done
done

# --- the page into a pipe nobody reads yet: the lines so far are out ---------

# 600 files of 4 KiB: a page larger than the pipe holds, so the run waits
# for the page's reader, with the console's lines in a file.
check_page_pipe() {
  local before=$E2E_FAILURES dir=$E2E_TMP/pagepipe log=$E2E_TMP/pagepipe.log gate=$E2E_TMP/pagepipe.read
  mkdir -p "$dir"
  for i in $(seq 1000 1599); do head -c 4096 /dev/zero >"$dir/s$i.bin"; done
  (cd "$dir" && "$QUORRIN" -Input '*.bin' --stdout </dev/null 2>"$log" |
    { while [ ! -e "$gate" ]; do sleep 0.05; done; cat >/dev/null; }) &
  local run=$!
  sleep 1  # long since waiting on the pipe
  local seen
  seen=$(grep -c '^Processed s1[0-9]*\.bin$' "$log")
  if [ "$seen" -ge 600 ]; then
    e2e_pass "page pipe: this system's pipe took the whole page (nothing to check)"
  elif [ "$seen" -lt 20 ]; then
    e2e_fail "page pipe: $seen lines out while the page waits for its reader"
  fi
  touch "$gate"
  wait "$run"
  grep -qx "Processed s1599.bin" "$log" || e2e_fail "page pipe: the run did not finish"
  [ "$E2E_FAILURES" = "$before" ] && e2e_pass "page pipe: the lines so far are out while the page waits"
}
check_page_pipe

# --- a tmux pane, with and without an answered prompt -------------------------

# runner NAME: a pane command that runs the program in case NAME's directory.
runner() {
  local file=$E2E_TMP/run_$1.sh
  {
    printf 'cd %q || exit 99\n' "$E2E_TMP/$1"
    printf '%q -Input "*.txt" -Output page\n' "$QUORRIN"
    printf 'echo "rc=$?"\nexec sleep 600\n'
  } >"$file"
  echo "bash $file"
}

check_pane() {
  local name=pane
  local before=$E2E_FAILURES
  new_case "$name" >/dev/null
  hold "$name"
  tmux_start "$name" 80 30 "$UTF8" "$(runner "$name")"
  if ! until_held "$name"; then
    e2e_fail "pane: the read of b.txt was never held"
  else
    wait_for "Processed a.txt" >/dev/null || e2e_fail "pane: no line for a.txt while b.txt is read"
    screen_text | grep -qF "$TITLE" || e2e_fail "pane: no banner while b.txt is read"
  fi
  release "$name"
  wait_for "rc=0" >/dev/null || e2e_fail "pane: the run did not finish"
  tmux_stop
  [ "$E2E_FAILURES" = "$before" ] && e2e_pass "pane: lines seen while a later file is read"
}
check_pane

check_answered_prompt() {
  local name=prompt dir
  local before=$E2E_FAILURES
  dir=$(new_case "$name")
  printf 'old page\n' >"$dir/page.html"
  hold "$name"
  tmux_start "$name" 80 30 "$UTF8" "$(runner "$name")"
  if wait_for "already exists, replace?" >/dev/null; then
    keys y
    if ! until_held "$name"; then
      e2e_fail "prompt: the read of b.txt was never held"
    else
      wait_for "Processed a.txt" >/dev/null || e2e_fail "prompt: no line for a.txt while b.txt is read"
      screen_text | grep -qF "already exists" && e2e_fail "prompt: the answered question stays up while files are read"
    fi
  else
    e2e_fail "prompt: no question asked"
  fi
  release "$name"
  wait_for "rc=0" >/dev/null || e2e_fail "prompt: the run did not finish"
  tmux_stop
  [ "$E2E_FAILURES" = "$before" ] && e2e_pass "prompt: blanked before the files are read"
}
check_answered_prompt

e2e_finish
