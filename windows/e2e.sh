#!/usr/bin/env bash
# End-to-end cases of quorrin.exe under Wine, beside the POSIX build:
#
#   windows/e2e.sh path/to/quorrin.exe path/to/posix/quorrin
#
# Pages are compared byte for byte with the POSIX build's pages for the same
# directories; attributes are set with Wine's attrib; answers come through
# pipes; the console cases run in a real terminal under tmux, where Wine gives
# the program a console (its width, colours as ANSI, key events). Prints one
# line per case and a closing count; exits 1 when any case failed.
set -uo pipefail

exe=$(readlink -f "$1")
posix=$(readlink -f "$2")
wine=$(command -v wine || command -v wine64 || echo /usr/lib/wine/wine64)
export WINEDEBUG=-all
export LANG=C.UTF-8 LC_ALL=C.UTF-8  # the POSIX build then draws the rule as Wine's console does

work=$(mktemp -d "${TMPDIR:-/tmp}/quorrin-wine-e2e.XXXXXX")
socket="quorrin-wine-e2e-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
skipped=0
# run_case NAME FUNCTION: a case passes when its function returns 0.
run_case() {
  local name=$1 status
  shift
  "$@"
  status=$?
  if [ "$status" = 0 ]; then
    passed=$((passed + 1))
    echo "PASS $name"
  elif [ "$status" = 77 ]; then
    skipped=$((skipped + 1))
  else
    failed=$((failed + 1))
    echo "FAIL $name"
  fi
}
say() { echo "    $*" >&2; }

# win DIR INPUT ARGS...: quorrin.exe in DIR, INPUT on standard input; the
# console text (CR LF as LF) in $work/win.txt, the status in $win_status.
win() {
  local dir=$1 input=$2
  shift 2
  (cd "$dir" && timeout 60 "$wine" "$exe" "$@" <"$input" >"$work/win.raw" 2>&1)
  win_status=$?
  tr -d '\r' <"$work/win.raw" >"$work/win.txt"
}
# posix DIR INPUT ARGS...: the same for the POSIX build ($work/posix.txt, $posix_status).
posix() {
  local dir=$1 input=$2
  shift 2
  (cd "$dir" && timeout 60 "$posix" "$@" <"$input" >"$work/posix.txt" 2>&1)
  posix_status=$?
}
attrib() { (cd "$1" && shift && timeout 30 "$wine" attrib "$@" >/dev/null 2>&1); }
answer() { printf '%s' "$1" >"$work/keys.input"; echo "$work/keys.input"; }

# A directory for the cases: the example files plus names whose order shows
# the case-blind sort, an empty file (fails on both) and a sub-directory.
make_dir() {
  local dir=$work/$1
  rm -rf "$dir"
  mkdir -p "$dir/sub.png"
  cp "$(dirname "$0")/../example/"* "$dir/"
  rm -f "$dir/page.html"
  printf 'abc' >"$dir/b.png"
  printf 'ABC' >"$dir/A.png"
  printf '\x00\xff\r\n' >"$dir/_c.png"
  printf 'z' >"$dir/Zeta.gif"
  printf '10' >"$dir/10.bmp"
  printf '9' >"$dir/9.bmp"
  : >"$dir/empty.png"
  echo "$dir"
}

# Same page bytes, status and console text as the POSIX build, for one
# command line, in two copies of the same directory.
same_as_posix() {
  local one two
  one=$(make_dir win)
  two=$(make_dir posix)
  win "$one" /dev/null "$@"
  posix "$two" /dev/null "$@"
  local page=page.html
  [ "${*: -1}" = out ] && page=out.html
  if [ "$win_status" != "$posix_status" ]; then
    say "status $win_status, POSIX $posix_status"
    return 1
  fi
  if [ -e "$one/$page" ] || [ -e "$two/$page" ] && ! cmp -s "$one/$page" "$two/$page"; then
    say "pages differ"
    cmp "$one/$page" "$two/$page" >&2
    return 1
  fi
  if ! diff -u "$work/posix.txt" "$work/win.txt" >&2; then
    say "console text differs"
    return 1
  fi
}

# Hidden and system entries (attrib), read-only files and directories stay out
# of the page: it equals the POSIX page of a directory without them.
attributes_exclude() {
  local dir plain name
  dir=$(make_dir attributes)
  plain=$(make_dir plain)
  for name in A.png smiley.gif Zeta.gif; do rm -f "$plain/$name"; done
  rm -rf "$plain/sub.png"
  attrib "$dir" +h A.png && attrib "$dir" +s smiley.gif && attrib "$dir" +r Zeta.gif || return 1
  if ! (cd "$dir" && "$wine" attrib A.png 2>/dev/null | tr -d '\r' | grep -q '^A *H .*A.png$'); then
    say "attrib did not set the hidden attribute"
    return 1
  fi
  win "$dir" /dev/null -I '*' -O page
  posix "$plain" /dev/null -I '*' -O page
  [ "$win_status" = 0 ] && [ "$posix_status" = 0 ] && cmp "$dir/page.html" "$plain/page.html" >&2 || return 1
  # The read-only file is still found as the output, and kept.
  attrib "$dir" +r page.html || return 1
  win "$dir" "$(answer y)" -I '*.png' -O page
  grep -q 'already exists' "$work/win.txt" || { say "no question for a read-only page"; return 1; }
  grep -q '^Unable to write page.html' "$work/win.txt" && [ "$win_status" = 1 ] &&
    cmp -s "$dir/page.html" "$plain/page.html" || { say "read-only page: status $win_status"; cat "$work/win.txt" >&2; return 1; }
}

# An output that cannot be created ends with "Unable to write" and status 1,
# and nothing of what was there is lost.
protected_output() {
  local how=$1 input=$2
  shift 2
  local dir
  dir=$(make_dir protected)
  if [ "$how" = directory ]; then
    mkdir "$dir/page.html"
  else
    printf 'keep me' >"$dir/page.html"
    attrib "$dir" "$how" page.html || return 1
  fi
  win "$dir" "$input" -I '*' -O page "$@"
  if [ "$win_status" != 1 ] || ! grep -q '^Unable to write page.html' "$work/win.txt"; then
    say "status $win_status"
    cat "$work/win.txt" >&2
    return 1
  fi
  no_temporary "$dir" || return 1
  if [ "$how" = directory ]; then
    [ -d "$dir/page.html" ]
  else
    [ "$(cat "$dir/page.html")" = 'keep me' ] || { say "the page was changed"; return 1; }
  fi
}

# The hidden temporary of a page being written in DIR (".page.html.<pid>-<n>.tmp"), if any.
temporary_of() { ls -A "$1" | grep -E '^\.page\.html\..*\.tmp$' | head -n 1; }
no_temporary() {
  [ -z "$(temporary_of "$1")" ] || { say "a temporary is left: $(temporary_of "$1")"; return 1; }
}

# The system's reason after the path, in Wine's words: a missing folder, a
# read-only page, a full disk (a small tmpfs, where this machine lets us mount one).
reasons() {
  local dir line
  dir=$(make_dir reasons)
  win "$dir" /dev/null -I '*' -O missing/page
  line='Unable to write missing/page.html: Path not found'
  [ "$win_status" = 1 ] && grep -qxF "$line" "$work/win.txt" || { say "missing folder:"; cat "$work/win.txt" >&2; return 1; }
  printf 'keep me' >"$dir/page.html"
  attrib "$dir" +r page.html || return 1
  win "$dir" "$(answer y)" -I '*' -O page
  line='Unable to write page.html: Access denied'
  [ "$win_status" = 1 ] && grep -qxF "$line" "$work/win.txt" || { say "read-only page:"; cat "$work/win.txt" >&2; return 1; }
  no_temporary "$dir" || return 1
}

disk_full() {
  local dir full line
  dir=$(make_dir full-disk)
  head -c $((1 << 20)) /dev/urandom >"$dir/big.bin"
  full=$work/full
  mkdir -p "$full"
  if ! mount -t tmpfs -o size=256k tmpfs "$full" 2>/dev/null; then
    echo "SKIP Output.DiskFull: no tmpfs can be mounted here"
    return 77
  fi
  win "$dir" /dev/null -I big.bin -O "$full/page"
  local listing
  listing=$(ls -A "$full")
  umount "$full"
  line="Unable to write $full/page.html: Disk full"
  [ "$win_status" = 1 ] && grep -qxF "$line" "$work/win.txt" || { say "full disk: status $win_status"; cat "$work/win.txt" >&2; return 1; }
  [ -z "$listing" ] || { say "left on the full disk: $listing"; return 1; }
}

# Answers through a pipe: n keeps the page ("Aborded", 1); the end of input
# is No; y and a replace it with the POSIX build's page.
piped_answer() {
  local keys=$1 expected=$2
  local dir reference
  dir=$(make_dir answer)
  reference=$(make_dir reference)
  posix "$reference" /dev/null -I '*' -O page
  printf 'old page' >"$dir/page.html"
  if [ "$keys" = none ]; then
    win "$dir" /dev/null -I '*' -O page
  else
    win "$dir" "$(answer "$keys")" -I '*' -O page
  fi
  [ "$win_status" = "$expected" ] || { say "status $win_status"; cat "$work/win.txt" >&2; return 1; }
  if [ "$expected" = 1 ]; then
    grep -q '^Aborded' "$work/win.txt" && [ "$(cat "$dir/page.html")" = 'old page' ]
  else
    cmp "$dir/page.html" "$reference/page.html" >&2
  fi
}

# --- Names in many scripts. Inside the program every name is UTF-8, so the
# pages, and the console text in a pipe, are the POSIX build's bytes.

# A directory of names in several scripts, some that Win32 would trim, one
# emoji (outside the Basic Multilingual Plane) unless "bmp" is given.
make_names_dir() {
  local dir=$work/$1
  rm -rf "$dir"
  mkdir -p "$dir"
  printf 'latin' >"$dir/été Ångström.png"
  printf 'greek' >"$dir/Ελληνικά.gif"
  printf 'cjk' >"$dir/日本語.bmp"
  printf 'hangul' >"$dir/한국어 파일.jpg"
  printf 'dot' >"$dir/trailing dot."
  printf 'space' >"$dir/trailing space "
  printf 'plain' >"$dir/plain.txt"
  [ "${2:-}" = bmp ] || printf 'emoji' >"$dir/😀 smile.png"
  echo "$dir"
}

# names_same_as_posix ARGS... -O PAGE: same page, status and console text
# for one command line in two copies of the names directory.
names_same_as_posix() {
  local one two page
  one=$(make_names_dir win)
  two=$(make_names_dir posix)
  win "$one" /dev/null "$@"
  posix "$two" /dev/null "$@"
  page="${*: -1}.html"
  [ "$win_status" = "$posix_status" ] || { say "status $win_status, POSIX $posix_status"; return 1; }
  [ -f "$two/$page" ] || { say "the POSIX build wrote no $page"; return 1; }
  cmp "$one/$page" "$two/$page" >&2 || { say "pages differ"; return 1; }
  diff -u "$work/posix.txt" "$work/win.txt" >&2 || { say "console text differs"; return 1; }
  # Every file reported as processed is in the page, and none failed.
  ! grep -q '^Unable' "$work/win.txt" || { say "a file was not processed"; cat "$work/win.txt" >&2; return 1; }
  # A URI is a quoted "data:" and its type, one a line; the gallery's head
  # names "data:" in its policy and icon too.
  [ "$(grep -c '"data:[a-z]' "$one/$page")" = "$(grep -c '^Processed ' "$work/win.txt")" ] ||
    { say "the page does not hold every file reported"; return 1; }
}

# Names a terminal would act on, as far as Windows allows them in a name (C1
# controls, bidirectional overrides and isolates), and an output path with
# escape sequences: shown with "?" in their place, as by the POSIX build.
hostile_names() {
  local one=$work/hostile_win two=$work/hostile_posix name
  rm -rf "$one" "$two"
  mkdir -p "$one" "$two"
  for name in $'a\xc2\x9b2J.png' $'b\xe2\x80\xaegnp.exe' $'c\xe2\x81\xa6x\xe2\x81\xa9.png'; do
    printf 'z' >"$one/$name"
    printf 'z' >"$two/$name"
  done
  win "$one" /dev/null -I '*' -O page
  posix "$two" /dev/null -I '*' -O page
  diff -u "$work/posix.txt" "$work/win.txt" >&2 || { say "console text differs"; return 1; }
  cmp "$one/page.html" "$two/page.html" >&2 || { say "pages differ"; return 1; }
  grep -qx 'Processed a?2J.png' "$work/win.txt" && grep -qx 'Processed b?gnp.exe' "$work/win.txt" &&
    grep -qx 'Processed c?x?.png' "$work/win.txt" || { say "names shown unsafely"; cat -v "$work/win.txt" >&2; return 1; }
  win "$one" /dev/null -I '*' -O $'no\e]0;x\a\\page'
  grep -q '^Unable to write no?]0;x?\\page.html: ' "$work/win.txt" ||
    { say "the unwritable page's name shown unsafely"; cat -v "$work/win.txt" >&2; return 1; }
}

# The same names on the console: "?" on the screen, the banner still there.
console_hostile_names() {
  local dir=$work/hostile_console name
  rm -rf "$dir"
  mkdir -p "$dir"
  for name in $'a\xc2\x9b2J.png' $'b\xe2\x80\xaegnp.exe' $'c\xe2\x81\xa6x\xe2\x81\xa9.png'; do
    printf 'z' >"$dir/$name"
  done
  pane "$dir" "$wine" "$exe" -I '*' -O page
  wait_done || return 1
  screen | grep -qx 'Processed a?2J.png' && screen | grep -qx 'Processed b?gnp.exe' &&
    screen | grep -qx 'Processed c?x?.png' && screen | grep -q 'Quorrin    Version' ||
    { say "names shown unsafely on the console"; screen | cat -v >&2; return 1; }
}

# A page more than 300 characters from the root: written, asked about, replaced.
long_path_page() {
  local one two deep run
  one=$(make_names_dir win-long)
  two=$(make_names_dir posix-long)
  deep=$(printf 'd%.0s' $(seq 1 100))/$(printf 'e%.0s' $(seq 1 100))/$(printf 'f%.0s' $(seq 1 100))
  mkdir -p "$one/$deep" "$two/$deep"
  [ "${#one}" -gt 0 ] && [ $((${#one} + ${#deep})) -gt 300 ] || { say "the path is too short"; return 1; }
  for run in first again; do
    if [ "$run" = first ]; then
      win "$one" /dev/null -I '*' -O "$deep/page"
      posix "$two" /dev/null -I '*' -O "$deep/page"
    else
      win "$one" "$(answer y)" -I '*' -O "$deep/page" -Hex
      posix "$two" "$(answer y)" -I '*' -O "$deep/page" -Hex
      grep -q 'already exists, replace' "$work/win.txt" || { say "no question about the page"; return 1; }
    fi
    [ "$win_status" = 0 ] && [ "$posix_status" = 0 ] || { say "$run: status $win_status, POSIX $posix_status"; cat "$work/win.txt" >&2; return 1; }
    cmp "$one/$deep/page.html" "$two/$deep/page.html" >&2 || { say "$run: pages differ"; return 1; }
    diff -u "$work/posix.txt" "$work/win.txt" >&2 || { say "$run: console text differs"; return 1; }
  done
}

# --- Console cases: a tmux pane of 100 x 30 is the program's console.

# pane DIR COMMAND...: starts the command in a fresh pane of $pane_width
# columns (100 unless set); its status lands in $work/pane.rc, the terminal's
# settings from before and after it in $work/stty.before and $work/stty.after.
pane() {
  local dir=$1
  shift
  rm -f "$work/pane.rc" "$work/stty.before" "$work/stty.after"
  tmux -L "$socket" kill-server 2>/dev/null
  printf '%q ' "$@" >"$work/pane.cmd"
  # The server just killed may still be on its socket while it exits, and the
  # new session then fails with "server exited unexpectedly": tried again.
  local tries=0
  until tmux -L "$socket" new-session -d -x "${pane_width:-100}" -y 30 -c "$dir" \
    "stty -g >$work/stty.before; $(cat "$work/pane.cmd"); echo \$? >$work/pane.rc; stty -g >$work/stty.after; sleep 600" \
    2>/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -lt 5 ] || { say "tmux could not start a session"; return 1; }
    sleep 0.2
  done
}
screen() { tmux -L "$socket" capture-pane -p "$@"; }
# wait_for TEXT: until the pane shows TEXT (60 s at most: Wine's first start
# in a pane of a loaded machine takes long; a case that passes waits no more).
wait_for() {
  for _ in $(seq 1 300); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.2
  done
  say "the pane never showed: $1"
  screen >&2
  return 1
}
# wait_done: until the program has ended (60 s at most).
wait_done() {
  for _ in $(seq 1 300); do
    [ -s "$work/pane.rc" ] && return 0
    sleep 0.2
  done
  say "the program did not end"
  screen >&2
  return 1
}
keys() { tmux -L "$socket" send-keys "$@"; }

# The console shows the same screen as the POSIX build's in the same terminal.
console_same_as_posix() {
  local one two
  one=$(make_dir win)
  two=$(make_dir posix)
  pane "$two" "$posix" -I '*' -O page -Hex
  wait_done || return 1
  screen | sed 's/ *$//' >"$work/posix.screen"
  pane "$one" "$wine" "$exe" -I '*' -O page -Hex
  wait_done || return 1
  screen | sed 's/ *$//' >"$work/win.screen"
  grep -q '─' "$work/win.screen" || { say "no box-drawing rule"; return 1; }
  grep -q '^Processed smiley.gif' "$work/win.screen" || { say "no reports"; return 1; }
  diff -u "$work/posix.screen" "$work/win.screen" >&2 && cmp "$one/page.html" "$two/page.html" >&2
}

# Arrows, function keys, Escape and Enter do not answer; n does.
console_prompt_no() {
  local dir
  dir=$(make_dir prompt)
  printf 'old page' >"$dir/page.html"
  pane "$dir" "$wine" "$exe" -I '*' -O page
  wait_for 'already exists, replace? [Yes/No/Always]' || return 1
  keys Up F10 Escape Enter Left
  sleep 1
  [ ! -s "$work/pane.rc" ] || { say "a special key answered"; return 1; }
  keys n
  wait_done || return 1
  [ "$(cat "$work/pane.rc")" = 1 ] && screen | grep -q '^Aborded' && [ "$(cat "$dir/page.html")" = 'old page' ]
}

# y blanks the prompt, the reports start where it stood, the page is replaced.
console_prompt_yes() {
  local dir reference row
  dir=$(make_dir prompt)
  reference=$(make_dir reference)
  posix "$reference" /dev/null -I '*' -O page
  printf 'old page' >"$dir/page.html"
  pane "$dir" "$wine" "$exe" -I '*' -O page
  wait_for 'already exists' || return 1
  row=$(screen | grep -n 'already exists' | cut -d: -f1)
  keys y
  wait_done || return 1
  [ "$(cat "$work/pane.rc")" = 0 ] || return 1
  ! screen | grep -q 'already exists' || { say "the prompt was not blanked"; return 1; }
  screen | sed -n "${row}p" | grep -q '^Processed ' || { say "the reports do not start at the prompt's row"; screen >&2; return 1; }
  cmp "$dir/page.html" "$reference/page.html" >&2
}

# Colours reach the terminal as ANSI: 15 bright white, 8 dark grey, the same
# escapes as the POSIX build's; the usage screen ends with a key.
console_colours() {
  local dir
  dir=$(make_dir colours)
  pane "$dir" "$posix"
  wait_for 'Syntax' || return 1
  screen -e >"$work/posix.colours"
  keys x
  wait_done || return 1
  pane "$dir" "$wine" "$exe"
  wait_for 'Syntax' || return 1
  screen -e >"$work/win.colours"
  grep -qF $'\e[97m' "$work/win.colours" && grep -qF $'\e[90m' "$work/win.colours" ||
    { say "no bright white or dark grey"; cat -v "$work/win.colours" >&2; return 1; }
  keys x
  wait_done || return 1
  sed 's/ *$//' "$work/posix.colours" >"$work/posix.colours.trim"
  sed 's/ *$//' "$work/win.colours" >"$work/win.colours.trim"
  diff -u <(cat -v "$work/posix.colours.trim") <(cat -v "$work/win.colours.trim") >&2 || say "(escapes differ from the POSIX build's; colours checked above)"
  return 0
}

# The same screen as the POSIX build's in panes of several widths: the banner
# centred, the rules, the reports.
banner_at_widths() {
  local width one two
  for width in 40 61 80 133; do
    one=$(make_dir win)
    two=$(make_dir posix)
    pane_width=$width pane "$two" "$posix" -I '*' -O page
    wait_done || return 1
    screen | sed 's/ *$//' >"$work/posix.screen"
    pane_width=$width pane "$one" "$wine" "$exe" -I '*' -O page
    wait_done || return 1
    screen | sed 's/ *$//' >"$work/win.screen"
    [ "$(head -c 3 "$work/win.screen")" = '─' ] || { say "$width columns: no rule"; return 1; }
    diff -u "$work/posix.screen" "$work/win.screen" >&2 || { say "$width columns: screens differ"; return 1; }
  done
}

# Names in several scripts on the console: the question about a page with
# such a name, the answer, the reports; the screen is the POSIX build's.
console_names() {
  local one two name
  one=$(make_names_dir win bmp)
  two=$(make_names_dir posix bmp)
  printf 'old page' >"$one/ページ.html"
  printf 'old page' >"$two/ページ.html"
  pane "$two" "$posix" -I '*' -O ページ
  wait_for '"ページ.html" already exists, replace? [Yes/No/Always]' || return 1
  keys y
  wait_done || return 1
  screen | sed 's/ *$//' >"$work/posix.screen"
  pane "$one" "$wine" "$exe" -I '*' -O ページ
  wait_for '"ページ.html" already exists, replace? [Yes/No/Always]' || return 1
  keys y
  wait_done || return 1
  screen | sed 's/ *$//' >"$work/win.screen"
  for name in 'été Ångström.png' 'Ελληνικά.gif' '日本語.bmp' '한국어 파일.jpg' 'trailing dot.'; do
    grep -qxF "Processed $name" "$work/win.screen" || { say "not shown: $name"; cat "$work/win.screen" >&2; return 1; }
  done
  diff -u "$work/posix.screen" "$work/win.screen" >&2 && cmp "$one/ページ.html" "$two/ページ.html" >&2
}

# Ctrl-C at the prompt ends the program as an interrupted Windows program
# (STATUS_CONTROL_C_EXIT, of which the shell sees the low byte), the page
# untouched, the line ended and the terminal as it was.
console_ctrl_c() {
  local dir
  dir=$(make_dir interrupt)
  printf 'old page' >"$dir/page.html"
  pane "$dir" "$wine" "$exe" -I '*' -O page
  wait_for 'already exists, replace? [Yes/No/Always]' || return 1
  keys C-c
  wait_done || return 1
  [ "$(cat "$work/pane.rc")" = $((0xC000013A & 0xFF)) ] || { say "status $(cat "$work/pane.rc")"; return 1; }
  [ "$(cat "$dir/page.html")" = 'old page' ] || { say "the page was changed"; return 1; }
  for _ in $(seq 1 50); do [ -s "$work/stty.after" ] && break; sleep 0.1; done
  cmp -s "$work/stty.before" "$work/stty.after" || { say "the terminal settings changed"; return 1; }
  screen | grep -q 'replace? \[Yes/No/Always\] *$' || { say "the prompt is gone"; screen >&2; return 1; }
}

# --- Lines are seen as they are printed: while the read of b.txt is held
# (fanotify, from the tests' own helper), the pipe's reader and the pane
# already have the banner and the line of a.txt.

hold_dir() {
  local dir=$work/$1
  rm -rf "$dir" "$dir.state"
  mkdir -p "$dir" "$dir.state"
  printf 'first' >"$dir/a.txt"
  printf 'second' >"$dir/b.txt"
  printf 'third' >"$dir/c.txt"
  echo "$dir"
}
# hold_reads FILE STATE [DELAY_MS]: hold_reads.py on FILE, returning once it
# is armed; 77 (skipped) where fanotify permission events cannot be had.
hold_reads() {
  python3 "$(dirname "$0")/../tests/e2e/hold_reads.py" "$@" &
  local holder=$!
  for _ in $(seq 1 100); do
    [ -e "$2/armed" ] && return 0
    kill -0 "$holder" 2>/dev/null || return 77
    sleep 0.05
  done
  return 1
}
# hold_b DIR: the first read of DIR/b.txt waits for DIR.state/release.
hold_b() { hold_reads "$1/b.txt" "$1.state"; }
until_held() {
  for _ in $(seq 1 300); do
    [ -e "$1.state/held" ] && return 0
    sleep 0.1
  done
  say "the read of b.txt was never held"
  return 1
}
let_go() { touch "$1.state/release" "$1.state/stop"; }

live_pipe() {
  local dir run ok=0
  dir=$(hold_dir live_pipe)
  hold_b "$dir" || return $?
  (cd "$dir" && timeout 60 "$wine" "$exe" -I '*.txt' -O page </dev/null | cat >"$work/live.log") &
  run=$!
  if until_held "$dir"; then
    sleep 0.5
    grep -q 'Quorrin    Version' "$work/live.log" && grep -q '^Processed a.txt' "$work/live.log" && ok=1
    [ "$ok" = 1 ] || { say "while b.txt is read the pipe holds:"; cat "$work/live.log" >&2; }
  fi
  let_go "$dir"
  wait "$run"
  [ "$ok" = 1 ] && grep -q '^Processed c.txt' "$work/live.log"
}

live_pane() {
  local dir ok=0
  dir=$(hold_dir live_pane)
  hold_b "$dir" || return $?
  pane "$dir" "$wine" "$exe" -I '*.txt' -O page
  if until_held "$dir" && wait_for 'Processed a.txt'; then
    screen | grep -q 'Quorrin    Version' && ok=1
    [ "$ok" = 1 ] || { say "no banner while b.txt is read"; screen >&2; }
  fi
  let_go "$dir"
  wait_done || return 1
  [ "$ok" = 1 ] && screen | grep -q '^Processed c.txt'
}

# A file whose reads are slowed down (each waits 250 ms, about three seconds
# for the file) shows a progress line on the console while it is read; at
# the end the screen is that of a quick run. It tells which of the four it is.
console_progress() {
  local dir state seen=0
  dir=$(hold_dir progress)
  state=$dir.state
  head -c 4000000 /dev/zero >"$dir/big.bin"
  pane "$dir" "$wine" "$exe" -I '*' -O page
  wait_done || return 1
  screen | sed 's/ *$//' >"$work/quick.screen"
  rm -f "$dir/page.html"
  hold_reads "$dir/big.bin" "$state" 250 || return $?
  pane "$dir" "$wine" "$exe" -I '*' -O page
  for _ in $(seq 1 1200); do
    [ -s "$work/pane.rc" ] && break
    screen | grep -qE '^3/4  big\.bin  [0-9]+%  [0-9.]+ [KM]iB of 3\.8 MiB  .*/s  [0-9]+:[0-9]{2} left' && seen=1
    sleep 0.05
  done
  touch "$state/stop"
  wait_done || return 1
  [ "$seen" = 1 ] || { say "no progress line seen while big.bin was read"; return 1; }
  screen | sed 's/ *$//' >"$work/slow.screen"
  diff -u "$work/quick.screen" "$work/slow.screen" >&2 || { say "the final screen differs from a quick run's"; return 1; }
}

# Ctrl-C while the progress line is shown ends the program as interrupted,
# the line blanked: the pane holds the reports so far and nothing of it.
console_progress_ctrl_c() {
  local dir state seen=0
  dir=$(hold_dir progress_ctrl_c)
  state=$dir.state
  head -c 4000000 /dev/zero >"$dir/big.bin"
  hold_reads "$dir/big.bin" "$state" 250 || return $?
  pane "$dir" "$wine" "$exe" -I '*' -O page
  for _ in $(seq 1 1200); do
    [ -s "$work/pane.rc" ] && break
    screen | grep -q ' of 3\.8 MiB' && { seen=1; break; }
    sleep 0.05
  done
  [ "$seen" = 1 ] && keys C-c
  wait_done || { touch "$state/stop"; return 1; }
  touch "$state/stop"
  [ "$seen" = 1 ] || { say "no progress line seen while big.bin was read"; return 1; }
  [ "$(cat "$work/pane.rc")" = $((0xC000013A & 0xFF)) ] || { say "status $(cat "$work/pane.rc")"; return 1; }
  screen | grep -q '^Processed a.txt' || { say "the report before it is gone"; screen >&2; return 1; }
  if screen | grep -qE ' of 3\.8 MiB|/s  [0-9]+:[0-9]{2} left'; then
    say "the progress line outlives the program"
    screen >&2
    return 1
  fi
}

# --- The page under its name only when whole.

# A folder of a few hundred MiB, made once: six files of 48 MiB, a page of
# about 900 MB in percent-hex.
big_dir() {
  local dir=$work/big i
  if [ ! -d "$dir" ]; then
    mkdir -p "$dir"
    for i in 1 2 3 4 5 6; do head -c $((48 << 20)) /dev/urandom >"$dir/part$i.bin"; done
  fi
  rm -f "$dir/page.html" "$dir"/.page.html.*
  echo "$dir"
}

# wait_temporary DIR BYTES: until the page's temporary in DIR holds BYTES or
# more (or the program ended); 0 when it got there.
wait_temporary() {
  local dir=$1 bytes=$2 tmp size
  for _ in $(seq 1 4000); do
    [ -s "$work/pane.rc" ] && return 1
    tmp=$(temporary_of "$dir")
    if [ -n "$tmp" ]; then
      size=$(stat -c %s "$dir/$tmp" 2>/dev/null || echo 0)
      [ "$size" -ge "$bytes" ] && return 0
    fi
    sleep 0.005
  done
  return 1
}

# Ctrl-C in the pane once the page's temporary holds BYTES: the program ends
# as an interrupted one, and neither the page nor its temporary is left.
console_ctrl_c_during_write() {
  local bytes=$1 dir
  dir=$(big_dir)
  pane "$dir" "$wine" "$exe" -I '*.bin' -O page -Hex
  wait_temporary "$dir" "$bytes" || { say "the page was done before $bytes bytes"; wait_done; return 1; }
  keys C-c
  wait_done || return 1
  [ "$(cat "$work/pane.rc")" = $((0xC000013A & 0xFF)) ] || { say "status $(cat "$work/pane.rc")"; screen >&2; return 1; }
  [ ! -e "$dir/page.html" ] || { say "a page of $(stat -c %s "$dir/page.html") bytes is left"; return 1; }
  no_temporary "$dir"
}

# Killed outright while the page is written: nothing under the page's name
# (the hidden temporary may stay; no listing yields it).
killed_during_write() {
  local dir pid
  dir=$(big_dir)
  pane "$dir" "$wine" "$exe" -I '*.bin' -O page -Hex
  wait_temporary "$dir" $((300 << 20)) || { say "the page was done too soon"; wait_done; return 1; }
  pid=$(pgrep -P "$(tmux -L "$socket" display -p '#{pane_pid}')" | head -n 1)
  [ -n "$pid" ] && kill -KILL "$pid"
  wait_done || return 1
  [ ! -e "$dir/page.html" ] || { say "a page of $(stat -c %s "$dir/page.html") bytes is left"; return 1; }
  rm -f "$dir"/.page.html.*
}

# --- The prompt beside redirected output: shown on the console the keys come
# from and blanked there; the log keeps the prompt's line as always.

# console_prompt_redirected KEY STATUS WIDTH NEXT: NEXT is the log's line after the prompt.
console_prompt_redirected() {
  local key=$1 expected=$2 width=$3 next=$4 dir prompt log
  dir=$(make_dir redirected)
  printf 'old page' >"$dir/page.html"
  prompt='"page.html" already exists, replace? [Yes/No/Always]'
  log=$work/run.log
  rm -f "$log"
  pane_width=$width pane "$dir" bash -c 'log=$1; shift; exec "$@" >"$log"' _ "$log" "$wine" "$exe" -I '*' -O page
  wait_for 'Always]' || return 1
  keys "$key"
  wait_done || return 1
  [ "$(cat "$work/pane.rc")" = "$expected" ] || { say "status $(cat "$work/pane.rc")"; return 1; }
  if screen | grep -qE 'already|Always\]'; then
    say "the prompt stays on the console"
    screen >&2
    return 1
  fi
  [ "$(tmux -L "$socket" display -p '#{cursor_x},#{cursor_y}')" = 0,0 ] ||
    { say "the cursor is not where the prompt began"; return 1; }
  [ "$(tr -d '\r' <"$log" | grep -A1 -xF "$prompt")" = "$prompt"$'\n'"$next" ] ||
    { say "the log reads:"; cat -v "$log" >&2; return 1; }
  if [ "$expected" = 1 ]; then
    [ "$(cat "$dir/page.html")" = 'old page' ] || { say "the page was changed"; return 1; }
  fi
}

# Ctrl-C at that prompt ends the program as interrupted and the prompt's line
# on the console, the page untouched.
console_prompt_redirected_ctrl_c() {
  local dir
  dir=$(make_dir redirected)
  printf 'old page' >"$dir/page.html"
  pane "$dir" bash -c 'log=$1; shift; exec "$@" >"$log"' _ "$work/run.log" "$wine" "$exe" -I '*' -O page
  wait_for 'Always]' || return 1
  keys C-c
  wait_done || return 1
  [ "$(cat "$work/pane.rc")" = $((0xC000013A & 0xFF)) ] || { say "status $(cat "$work/pane.rc")"; return 1; }
  screen | grep -qxF '"page.html" already exists, replace? [Yes/No/Always]' || { say "the prompt is gone"; screen >&2; return 1; }
  [ "$(tmux -L "$socket" display -p '#{cursor_x},#{cursor_y}')" = 0,1 ] || { say "the prompt's line was not ended"; return 1; }
  [ "$(cat "$dir/page.html")" = 'old page' ]
}

run_case "Pages.AllFiles" same_as_posix -I '*' -O page
run_case "Pages.Hex" same_as_posix -I '*.png' -O page -Hex
run_case "Pages.JavaScript" same_as_posix -I '*' -O page -JS
run_case "Pages.JavaScriptHex" same_as_posix -I '*' -O page -JavaScript -Hex
# Titled alike: each copy's own folder name would title it otherwise.
run_case "Pages.Gallery" same_as_posix -I '*' -O page --form=gallery --title=Pictures
run_case "Pages.PrefixMask" same_as_posix -I 'a' -O out
run_case "Pages.NoMatch" same_as_posix -I '*.none' -O page
run_case "Pages.MissingOutput" same_as_posix -I '*'
run_case "Attributes.ExcludedAsOnPosix" attributes_exclude
run_case "Output.HiddenPageKept" protected_output +h /dev/null
run_case "Output.SystemPageKept" protected_output +s /dev/null
run_case "Output.ReadOnlyPageKeptWithReplace" protected_output +r /dev/null -Replace
run_case "Output.DirectoryPage" protected_output directory /dev/null
run_case "Output.ReasonsInWinesWords" reasons
run_case "Output.DiskFull" disk_full
run_case "Answer.NoKeepsThePage" piped_answer n 1
run_case "Answer.EndOfInputIsNo" piped_answer none 1
run_case "Answer.YesReplaces" piped_answer y 0
run_case "Answer.AlwaysReplaces" piped_answer A 0
run_case "Names.AllFiles" names_same_as_posix -I '*' -O page
run_case "Names.JavaScriptHex" names_same_as_posix -JS -Hex -I '*' -O page
run_case "Names.GalleryHex" names_same_as_posix --form=gallery --title=Names -Hex -I '*' -O page
run_case "Names.MaskAndPageInScripts" names_same_as_posix -I '日本' -O 'ページ'
run_case "Names.AccentedMask" names_same_as_posix -I 'été*' -O 'Σελίδα'
run_case "Names.EmojiMask" names_same_as_posix -I '😀' -O '😀 page'
run_case "Names.TrailingDot" names_same_as_posix -I 'trailing' -O 'page'
run_case "Names.PageFarFromTheRoot" long_path_page
run_case "Pipe.LinesSeenWhileAFileIsRead" live_pipe
run_case "Names.HostileShownAsMarks" hostile_names
if command -v tmux >/dev/null; then
  run_case "Console.SameScreenAsPosix" console_same_as_posix
  run_case "Console.SpecialKeysDoNotAnswer" console_prompt_no
  run_case "Console.YesBlanksThePrompt" console_prompt_yes
  run_case "Console.Colours" console_colours
  run_case "Console.BannerAtSeveralWidths" banner_at_widths
  run_case "Console.NamesInScripts" console_names
  run_case "Console.CtrlCAtThePrompt" console_ctrl_c
  run_case "Console.RedirectedOutputYes" console_prompt_redirected y 0 100 'Processed 10.bmp'
  run_case "Console.RedirectedOutputNoAtFortyColumns" console_prompt_redirected n 1 40 'Aborded'
  run_case "Console.RedirectedOutputCtrlC" console_prompt_redirected_ctrl_c
  run_case "Page.CtrlCAsSoonAsItIsCreated" console_ctrl_c_during_write 1
  run_case "Page.CtrlCAThirdOfTheWay" console_ctrl_c_during_write $((300 << 20))
  run_case "Page.KilledMidway" killed_during_write
  run_case "Console.LinesSeenWhileAFileIsRead" live_pane
  run_case "Console.ProgressLineOfALongFile" console_progress
  run_case "Console.CtrlCBlanksTheProgressLine" console_progress_ctrl_c
  run_case "Console.HostileNamesShownAsMarks" console_hostile_names
else
  echo "SKIP console cases: no tmux"
fi

echo "wine-e2e: $passed passed, $failed failed, $skipped skipped"
[ "$failed" = 0 ]
