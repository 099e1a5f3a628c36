# shellcheck shell=bash disable=SC2120
# Shared helpers of the real-terminal and browser scripts. Sourced by them;
# run on its own (as ctest does with every script here) it checks itself.
#
# A script calls `e2e_init "$@"` first: it resolves the binary from the first
# argument, makes a private temp dir, and installs a trap that kills the
# script's own tmux server and removes the dir on every exit path. Exit codes
# follow ctest's convention here: 0 pass, 77 skipped, anything else failure.

E2E_TMUX_STARTED=0
E2E_FAILURES=0
E2E_SESSION=""

e2e_cleanup() {
  if [ "$E2E_TMUX_STARTED" = 1 ]; then
    tmux -S "$E2E_TMP/sock" kill-server >/dev/null 2>&1 || true
  fi
  # A script may run servers of its own, one per case, as $E2E_TMP/NAME.sock.
  local socket
  for socket in "${E2E_TMP:-/nonexistent}"/*.sock; do
    [ -S "$socket" ] && tmux -S "$socket" kill-server >/dev/null 2>&1
  done
  if [ -n "${E2E_TMP:-}" ] && [ -d "$E2E_TMP" ]; then
    chmod -R u+w "$E2E_TMP" 2>/dev/null || true
    rm -rf "$E2E_TMP"
  fi
}

e2e_skip() {
  echo "SKIP: $*"
  exit 77
}

e2e_init() {
  if [ $# -lt 1 ] || [ -z "$1" ]; then
    echo "usage: bash $0 path/to/quorrin" >&2
    exit 2
  fi
  QUORRIN=$(cd "$(dirname "$1")" 2>/dev/null && pwd)/$(basename "$1")
  if [ ! -x "$QUORRIN" ]; then
    echo "FAIL: no executable binary at $1" >&2
    exit 1
  fi
  E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/quorrin-e2e.XXXXXX")
  trap e2e_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

e2e_require() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || e2e_skip "$tool is not installed"
  done
}

# A UTF-8 locale that exists here; empty when none does.
e2e_utf8_locale() {
  local name
  for name in C.UTF-8 C.utf8 en_US.UTF-8 en_US.utf8; do
    if locale -a 2>/dev/null | grep -qx "$name"; then
      echo "$name"
      return
    fi
  done
}

# Records one failed check and goes on, so one run shows every broken case.
e2e_fail() {
  echo "FAIL: $*"
  E2E_FAILURES=$((E2E_FAILURES + 1))
}

e2e_pass() {
  echo "ok: $*"
}

# Ends the script with the verdict of all checks.
e2e_finish() {
  if [ "$E2E_FAILURES" -gt 0 ]; then
    echo "$E2E_FAILURES check(s) failed"
    exit 1
  fi
  echo "all checks passed"
  exit 0
}

# --- tmux -------------------------------------------------------------------

tmx() {
  tmux -S "$E2E_TMP/sock" -f /dev/null "$@"
}

# tmux_start NAME WIDTH HEIGHT LOCALE [COMMAND]: a detached session whose one
# pane runs COMMAND (default: an interactive bash with the prompt "e2e$ ")
# in E2E_TMP under a clean environment: only PATH, HOME, tmux's own TERM, the
# locale, ThreadSanitizer's options when a run has them (so that a report
# there ends the program as it does outside) and, when E2E_PANE_ENV holds
# words like NO_COLOR=1, those.
tmux_start() {
  local name=$1 width=$2 height=$3 loc=$4 command=${5:-}
  if [ -z "$command" ]; then
    command="bash --noprofile --norc -i"
  fi
  # The pane's sh expands $TERM (set by tmux) and $PATH; all else is fixed.
  local pane="cd '$E2E_TMP' && exec env -i TERM=\"\$TERM\" PATH=\"\$PATH\" HOME='$E2E_TMP'"
  [ -z "${TSAN_OPTIONS:-}" ] || pane+=" TSAN_OPTIONS=$(printf %q "$TSAN_OPTIONS")"
  pane+=" LANG='$loc' LC_ALL='$loc' PS1='e2e\$ ' ${E2E_PANE_ENV:-} $command"
  # A server whose last session was just killed may still be on its socket
  # while it exits, and a new session then fails with "server exited
  # unexpectedly": try again a few times before giving up.
  local tries=0
  until tmx new-session -d -s "$name" -x "$width" -y "$height" "$pane"; do
    tries=$((tries + 1))
    if [ "$tries" -ge 5 ]; then
      echo "FAIL: tmux could not start a session"
      exit 1
    fi
    sleep 0.2
  done
  E2E_TMUX_STARTED=1
  E2E_SESSION=$name
  tmx set-option -t "$name" remain-on-exit on >/dev/null 2>&1 || true
}

tmux_stop() {
  tmx kill-session -t "${1:-$E2E_SESSION}" >/dev/null 2>&1 || true
}

# The pane as text, one line per row (trailing blanks dropped by tmux).
screen_text() {
  tmx capture-pane -p -t "${1:-$E2E_SESSION}"
}

# The pane with its SGR sequences.
screen_sgr() {
  tmx capture-pane -p -e -t "${1:-$E2E_SESSION}"
}

show_screen() {
  echo "---- screen of ${1:-$E2E_SESSION} ----"
  screen_text "${1:-$E2E_SESSION}" | sed -e 's/^/|/'
  echo "---- end of screen ----"
}

# wait_for TEXT [SECONDS]: polls the pane until it shows TEXT (fixed string).
# Returns 1 and prints the pane when it does not appear in time. The default
# bound is long, for a loaded machine: a wait that succeeds ends at once.
wait_for() {
  local text=$1 limit=${2:-60} tries
  tries=$((limit * 20))
  while [ "$tries" -gt 0 ]; do
    if screen_text | grep -qF -- "$text"; then
      return 0
    fi
    sleep 0.05
    tries=$((tries - 1))
  done
  echo "timed out after ${limit}s waiting for: $text"
  show_screen
  return 1
}

# Sends keys to the session (tmux key names: Enter, Up, F1, C-c, ...).
keys() {
  tmx send-keys -t "$E2E_SESSION" "$@"
}

# Sends literal text (no key-name lookup).
type_text() {
  tmx send-keys -t "$E2E_SESSION" -l -- "$1"
}

# The pid of the process that the pane started (the shell or the command).
pane_pid() {
  tmx display-message -p -t "$E2E_SESSION" '#{pane_pid}'
}

# Number (from 1) of the first pane row containing TEXT; empty when none.
row_of() {
  screen_text | grep -nF -- "$1" | head -n 1 | cut -d: -f1
}

# Text of pane row N (from 1).
row_text() {
  screen_text | sed -n "${1}p"
}

# --- colours ----------------------------------------------------------------

# sgr_classes FILE NEEDLE: FILE holds a `capture-pane -e -p` dump. Prints one
# class letter per character of the first occurrence of NEEDLE: "d" default
# foreground, "W" bright white (97, or bold 37), "g" dark grey (90), "#" any
# other colour; "*" marks a cell with a background or reverse video. Prints
# nothing when NEEDLE is not on the screen.
sgr_classes() {
  python3 - "$1" "$2" <<'PY'
import re, sys

def cells(dump):
    # tmux carries the attributes over from one row to the next.
    fg, bold, extra = None, False, False
    rows = []
    for line in dump.split("\n"):
        row = []
        for part in re.split(r"(\x1b\[[0-9;:]*m)", line):
            if part.startswith("\x1b["):
                params = [p for p in re.split(r"[;:]", part[2:-1])] or ["0"]
                i = 0
                while i < len(params):
                    p = int(params[i] or "0")
                    if p == 0:
                        fg, bold, extra = None, False, False
                    elif p == 1:
                        bold = True
                    elif p == 22:
                        bold = False
                    elif p == 7:
                        extra = True
                    elif p == 27:
                        extra = False
                    elif 30 <= p <= 37 or 90 <= p <= 97:
                        fg = p
                    elif p == 39:
                        fg = None
                    elif 40 <= p <= 47 or 100 <= p <= 107:
                        extra = True
                    elif p == 49:
                        extra = False
                    elif p in (38, 48):
                        kind = int(params[i + 1] or "0") if i + 1 < len(params) else 0
                        skip = 2 if kind == 5 else 4 if kind == 2 else 0
                        if p == 38:
                            fg = ("ext", tuple(params[i + 2:i + 2 + skip]))
                        else:
                            extra = True
                        i += skip
                    i += 1
                continue
            for ch in part:
                if fg is None and not bold:
                    c = "d"
                elif fg == 97 or (fg == 37 and bold):
                    c = "W"
                elif fg == 90:
                    c = "g"
                else:
                    c = "#"
                row.append((ch, "*" if extra else c))
        rows.append(row)
    return rows

dump = open(sys.argv[1], encoding="utf-8", errors="replace").read()
needle = sys.argv[2]
for row in cells(dump):
    text = "".join(ch for ch, _ in row)
    at = text.find(needle)
    if at >= 0:
        print("".join(c for _, c in row[at:at + len(needle)]))
        break
PY
}

# --- browser ----------------------------------------------------------------

# Sets CHROMIUM to the headless browser, or skips the script without one.
e2e_require_chromium() {
  local candidate
  CHROMIUM=""
  for candidate in chromium chromium-browser; do
    if command -v "$candidate" >/dev/null 2>&1; then
      CHROMIUM=$(command -v "$candidate")
      break
    fi
  done
  [ -n "$CHROMIUM" ] || e2e_skip "chromium is not installed (apt-get install chromium)"
}

# browse URL OUT: the DOM after the page's scripts ran, bounded in time.
browse() {
  local profile
  profile=$(mktemp -d "$E2E_TMP/profile.XXXXXX")
  local flags=(--headless --disable-gpu --no-first-run --disable-background-networking
               --disable-component-update --disable-sync --disable-quic
               --disable-default-apps --disable-extensions --no-default-browser-check
               --user-data-dir="$profile" --allow-file-access-from-files
               --virtual-time-budget=5000)
  [ "$(id -u)" = 0 ] && flags+=(--no-sandbox)
  timeout 60 "$CHROMIUM" "${flags[@]}" --dump-dom "$1" >"$2" 2>"$2.log" </dev/null
}

# --- held reads (hold_reads.py) ---------------------------------------------

# e2e_hold_reads FILE STATE [DELAY_MS]: starts hold_reads.py on FILE in the
# background and returns once it is armed; skips the script where fanotify
# permission events are not allowed.
e2e_hold_reads() {
  python3 "$(dirname "${BASH_SOURCE[0]}")/hold_reads.py" "$@" &
  local holder=$! tries=100
  while [ ! -e "$2/armed" ]; do
    if ! kill -0 "$holder" 2>/dev/null; then
      wait "$holder"
      [ $? = 77 ] && e2e_skip "fanotify permission events need CAP_SYS_ADMIN"
      echo "FAIL: the read holder ended at once"
      exit 1
    fi
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || { echo "FAIL: the read holder did not start"; exit 1; }
    sleep 0.05
  done
}

# --- files ------------------------------------------------------------------

# Same bytes? (cmp without noise.)
same_file() {
  cmp -s -- "$1" "$2"
}

# --- run directly: a check of the helpers themselves ------------------------

# ctest runs every script here, this one included; run on its own it tests
# the colour reader and the bounded waits that the other scripts rely on.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -u
  e2e_init "$@"
  e2e_require python3

  dump=$E2E_TMP/dump
  printf '\e[97m-\e[39mU\e[90m <In>\n\e[97mWhite on\e[0m plain \e[1;37mbold\e[22m \e[31mred\e[39m\n' >"$dump"
  printf 'x\e[38;5;208morange\e[39m \e[44mbg\e[49m \e[38;2;1;2;3mrgb\e[m ─end\n' >>"$dump"
  while IFS='|' read -r needle want; do
    got=$(sgr_classes "$dump" "$needle")
    [ "$got" = "$want" ] || e2e_fail "sgr_classes '$needle': got '$got', want '$want'"
  done <<'CASES'
-U <In>|Wdggggg
White on|WWWWWWWW
 plain |ddddddd
bold|WWWW
red|###
orange|######
 bg |d**d
rgb|###
─end|dddd
absent|
CASES

  if command -v tmux >/dev/null 2>&1; then
    tmux_start selftest 40 10 C "sh -c 'echo ready; exec sleep 600'"
    wait_for ready 5 >/dev/null || e2e_fail "wait_for missed text on the pane"
    started=$SECONDS
    if wait_for "never shown" 1 >/dev/null; then
      e2e_fail "wait_for found text that is not there"
    fi
    [ $((SECONDS - started)) -le 3 ] || e2e_fail "wait_for overran its limit"
    [ "$(row_of ready)" = 1 ] || e2e_fail "row_of: got '$(row_of ready)', want 1"
    [ "$(tmx display-message -p -t selftest '#{window_width}x#{window_height}')" = 40x10 ] ||
      e2e_fail "the session does not have the size asked for"
  fi

  # The cleanup trap removes the temp dir and ends the tmux server.
  sub=$(bash -c '. "$1"; e2e_init "$2"; tmux_start t 20 5 C "sleep 600" 2>/dev/null; echo "$E2E_TMP"' _ \
        "${BASH_SOURCE[0]}" "$QUORRIN" 2>/dev/null)
  [ -n "$sub" ] && [ ! -e "$sub" ] || e2e_fail "cleanup left $sub behind"
  if [ -n "$sub" ] && pgrep -f -- "$sub/sock" >/dev/null; then
    e2e_fail "cleanup left the tmux server of $sub running"
    pgrep -f -- "$sub/sock" | xargs -r kill
  fi
  e2e_finish
fi
