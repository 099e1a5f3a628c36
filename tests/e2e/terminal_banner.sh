#!/usr/bin/env bash
# The banner and the usage screen as a real terminal (tmux) shows them: exact
# rows at several widths, the rule's character by locale, the usage screen's
# colours, the terminal's colours after exit, and no colour under NO_COLOR.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_require tmux python3 cmp

UTF8=$(e2e_utf8_locale)
[ -n "$UTF8" ] || e2e_skip "no UTF-8 locale installed"

TITLE="Quorrin    Version 0.1    2015"
LAYOUT="One hundred bucks to whoever recognize the layout I'm shamelessly ripping off."

# repeat COUNT TEXT
repeat() {
  local i out=""
  for ((i = 0; i < $1; i++)); do out+=$2; done
  printf '%s' "$out"
}

# indent_for WIDTH LENGTH: the banner's centring rule, never negative.
indent_for() {
  local n=$(($1 / 2 - $2 / 2))
  [ "$n" -lt 0 ] && n=0
  echo "$n"
}

# A pane command that runs the binary with ARGS, then prints its status and
# stays, so the screen can be read at leisure.
runner() {
  local file=$E2E_TMP/run_$1.sh
  shift
  {
    printf '%q' "$QUORRIN"
    printf ' %q' "$@"
    printf '\necho "rc=$?"\nexec sleep 600\n'
  } >"$file"
  echo "bash $file"
}

# --- the banner row by row ---------------------------------------------------

# check_banner WIDTH LOCALE RULECHAR
check_banner() {
  local width=$1 loc=$2 rule_char=$3 name="banner$1_${2//[^A-Za-z0-9]/}"
  tmux_start "$name" "$width" 30 "$loc" "$(runner "$name" -Hex)"
  if ! wait_for "rc="; then
    e2e_fail "banner at width $width ($loc): the program did not end"
    tmux_stop
    return
  fi

  local actual=$E2E_TMP/$name.actual expected=$E2E_TMP/$name.expected
  screen_text >"$actual"

  # The terms line's wording is free; only its centring is fixed. Take it
  # from row 3 and check its indent by the same rule as the others.
  local terms_row terms_text terms_indent
  terms_row=$(sed -n 3p "$actual")
  terms_text=${terms_row#"${terms_row%%[! ]*}"}
  terms_indent=$((${#terms_row} - ${#terms_text}))
  if [ -z "$terms_text" ]; then
    e2e_fail "banner at width $width ($loc): row 3 holds no terms line"
  elif [ "$terms_indent" -ne "$(indent_for "$width" "${#terms_text}")" ]; then
    e2e_fail "banner at width $width ($loc): terms line indented by $terms_indent, want $(indent_for "$width" "${#terms_text}") for its ${#terms_text} characters"
  fi

  local rule layout_indent
  rule=$(repeat "$width" "$rule_char")
  layout_indent=$(indent_for "$width" 78)
  {
    echo "$rule"
    repeat "$(indent_for "$width" 30)" " "
    echo "$TITLE"
    echo "$terms_row"
    if [ $((layout_indent + 78)) -le "$width" ]; then
      repeat "$layout_indent" " "
      echo "$LAYOUT"
    else
      # Too long for the row: it starts in column 1 and wraps.
      echo "${LAYOUT:0:width}"
      echo "${LAYOUT:width}"
    fi
    echo "$rule"
    echo ""
    echo ":: Parsing command line parameters"
    echo ":: OPTIONS"
    echo "   Convert to Hex instead of Base64"
    echo "Output file not specified"
    echo "rc=1"
  } >"$expected"

  local lines
  lines=$(wc -l <"$expected")
  if head -n "$lines" "$actual" | cmp -s - "$expected"; then
    e2e_pass "banner at width $width ($loc)"
  else
    e2e_fail "banner at width $width ($loc) differs (- wanted, + shown):"
    head -n "$lines" "$actual" | diff -u "$expected" - | sed -e 's/^/    /'
    show_screen
  fi
  tmux_stop
}

check_banner 60 "$UTF8" "─"
check_banner 80 "$UTF8" "─"
check_banner 81 "$UTF8" "─"
check_banner 80 C "-"

# --- the usage screen in a shell -------------------------------------------

USAGE_ROWS=(
  "Syntax: QUORRIN.EXE [Commands]"
  "   -Usage           Show usage"
  "   -Replace         Always overwrite existing files"
  "   -Hex             Convert to Hex instead of Base64"
  "   -JavaScript      Write as JavaScript variables"
  "   -Input <Input>   File (or mask) to embed"
  "   -Output <Output> Output HTML"
  ""
  "For more information, please see the readme file."
)
FOOTER="For more information, please see the readme file."

# Starts an interactive shell, clears it and runs the binary without
# arguments, so the banner begins on row 1. Returns 1 if the footer never shows.
start_usage() {
  tmux_start "$1" 80 30 "$UTF8"
  wait_for 'e2e$' || return 1
  type_text "clear; $(printf '%q' "$QUORRIN"); echo \"rc=\$?\"; stty -a >stty_$1.txt"
  keys Enter
  wait_for "$FOOTER"
}

# Waits a moment to see that the screen is still waiting, then presses a key.
finish_usage() {
  sleep 0.3
  if screen_text | grep -q '^rc='; then
    e2e_fail "usage screen ($1): ended before any key was pressed"
  fi
  keys Space
  local rc_row="" tries=100
  while [ -z "$rc_row" ] && [ "$tries" -gt 0 ]; do
    rc_row=$(screen_text | grep -n '^rc=' | head -n 1 | cut -d: -f1)
    [ -n "$rc_row" ] || sleep 0.05
    tries=$((tries - 1))
  done
  if [ -z "$rc_row" ]; then
    e2e_fail "usage screen ($1): a key did not end the program"
    show_screen
    return 1
  fi
  if [ "$(row_text "$rc_row")" != "rc=1" ]; then
    e2e_fail "usage screen ($1): exit status line reads '$(row_text "$rc_row")', want rc=1"
  fi
  if ! wait_for 'e2e$' || [ "$(row_text $((rc_row + 1)))" != 'e2e$' ]; then
    e2e_fail "usage screen ($1): the shell prompt did not return below the status"
    show_screen
  fi
  if ! grep -qw -- "icanon" "$E2E_TMP/stty_$1.txt" || ! grep -qw -- "echo" "$E2E_TMP/stty_$1.txt" \
     || grep -qw -- "-icanon" "$E2E_TMP/stty_$1.txt" || grep -qw -- "-echo" "$E2E_TMP/stty_$1.txt"; then
    e2e_fail "usage screen ($1): terminal left without icanon/echo: $(tr '\n' ' ' <"$E2E_TMP/stty_$1.txt")"
  fi
}

if start_usage usage; then
  screen_text >"$E2E_TMP/usage.actual"
  # Rows 7 on: the usage screen below the banner and its empty row.
  printf '%s\n' "${USAGE_ROWS[@]}" >"$E2E_TMP/usage.expected"
  if sed -n "7,$((6 + ${#USAGE_ROWS[@]}))p" "$E2E_TMP/usage.actual" | cmp -s - "$E2E_TMP/usage.expected"; then
    e2e_pass "usage screen rows"
  else
    e2e_fail "usage screen rows differ (- wanted, + shown):"
    sed -n "7,$((6 + ${#USAGE_ROWS[@]}))p" "$E2E_TMP/usage.actual" | diff -u "$E2E_TMP/usage.expected" - | sed -e 's/^/    /'
    show_screen
  fi

  SGR=$E2E_TMP/usage.sgr
  screen_sgr >"$SGR"
  # name-in-colour: characters that upper-casing leaves alone are bright white.
  name_classes() {
    local name=$1 i c out=""
    for ((i = 0; i < ${#name}; i++)); do
      c=${name:i:1}
      if [ "$c" = "$(printf '%s' "$c" | tr '[:lower:]' '[:upper:]')" ]; then out+=W; else out+=d; fi
    done
    printf '%s' "$out"
  }
  # check_colours WHAT NEEDLE WANTED
  check_colours() {
    local got
    got=$(sgr_classes "$SGR" "$2")
    if [ "$got" = "$3" ]; then
      e2e_pass "colours of $1"
    else
      e2e_fail "colours of $1 '$2': got '${got:-<not on screen>}', want '$3' (d default, W bright white 97, g dark grey 90, # other, * background)"
    fi
  }
  for name in -Usage -Replace -Hex -JavaScript -Input -Output; do
    check_colours "option name $name" "$name" "$(name_classes "$name")"
  done
  check_colours "parameter label <Input>" " <Input>" "gggggggg"
  check_colours "parameter label <Output>" " <Output>" "ggggggggg"
  for desc in "Show usage" "Always overwrite existing files" "Convert to Hex instead of Base64" \
              "Write as JavaScript variables" "File (or mask) to embed" "Output HTML"; do
    check_colours "description '$desc'" "$desc" "$(repeat ${#desc} W)"
  done
  check_colours "footer" "$FOOTER" "$(repeat ${#FOOTER} d)"
  check_colours "syntax line" "Syntax: QUORRIN.EXE [Commands]" "$(repeat 30 d)"
  check_colours "banner title" "$TITLE" "$(repeat 30 d)"

  finish_usage usage
  screen_sgr >"$SGR"
  check_colours "the shell's output after exit" "rc=1" "dddd"
  if grep -F 'rc=1' "$SGR" | grep -q $'\e'; then
    e2e_fail "the row after exit still carries SGR sequences: $(grep -F 'rc=1' "$SGR" | cat -v)"
  fi
fi
tmux_stop

# --- no colour at all when it is not wanted -----------------------------------

for env_words in "NO_COLOR=1" "TERM=dumb"; do
  session="plain_${env_words%%=*}"
  E2E_PANE_ENV=$env_words
  if start_usage "$session"; then
    if screen_sgr | grep -q $'\e\\['; then
      e2e_fail "$env_words: the pane shows colour: $(screen_sgr | grep $'\e\\[' | head -n 3 | cat -v)"
    else
      e2e_pass "$env_words: no colour on the usage screen"
    fi
    finish_usage "$session"
    if screen_sgr | grep -q $'\e\\['; then
      e2e_fail "$env_words: colour after exit: $(screen_sgr | grep $'\e\\[' | head -n 3 | cat -v)"
    fi
  else
    e2e_fail "$env_words: the usage screen did not appear"
  fi
  E2E_PANE_ENV=
  tmux_stop
done

e2e_finish
