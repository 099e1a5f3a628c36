#!/usr/bin/env bash
# The CSS and JSON forms read by their own readers: files whose names attack
# both languages (quotes, backslashes, </style>, </script>, */, a newline,
# bidirectional controls, bytes that are no UTF-8), in Base64 and in
# percent-hex. The JSON object is parsed back by Python and held to the files'
# bytes and the report's names; the style sheet is parsed by headless
# Chromium, its rules counted and each one's class and URL held to its file.
# A page on standard output is the page of a file byte for byte.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_require python3

HERE=$(cd "$(dirname "$0")" && pwd)
FORMS=$HERE/browser/forms.py

INPUT=$E2E_TMP/input
OUT=$E2E_TMP/out
mkdir -p "$OUT"
python3 "$FORMS" make "$INPUT" || { echo "FAIL: could not make the files"; exit 1; }

# run NAME OPTIONS...: the folder's files, its subfolders' too, into $OUT/NAME.
run() {
  local name=$1 rc=0
  shift
  (cd "$INPUT" && timeout 30 "$QUORRIN" --recursive -Input '*' -Output "$OUT/$name" --report="$OUT/$name.report" \
    "$@" </dev/null >"$OUT/$name.console" 2>&1) || rc=$?
  [ "$rc" = 0 ] || e2e_fail "$name: quorrin $* ended with status $rc: $(tail -n 5 "$OUT/$name.console")"
  # The same page on standard output, streamed.
  rc=0
  (cd "$INPUT" && timeout 30 "$QUORRIN" --recursive -Input '*' --stdout "$@" </dev/null \
    >"$OUT/$name.stdout" 2>/dev/null) || rc=$?
  [ "$rc" = 0 ] || e2e_fail "$name: quorrin --stdout $* ended with status $rc"
}

for encoding in base64 hex; do
  hex=()
  [ "$encoding" = hex ] && hex=(-Hex)
  run "json-$encoding" --form=json "${hex[@]}"
  page=$OUT/json-$encoding.json
  if python3 "$FORMS" json "$page" "$OUT/json-$encoding.report" "$INPUT"; then
    e2e_pass "json, $encoding: read back as the files"
  else
    e2e_fail "json, $encoding: the object is not the files (page: $(head -c 300 "$page" | tr '\r\n' '  '))"
  fi
  cmp -s "$page" "$OUT/json-$encoding.stdout" || e2e_fail "json, $encoding: standard output differs from the file"

  run "css-$encoding" --form=css "${hex[@]}"
  cmp -s "$OUT/css-$encoding.css" "$OUT/css-$encoding.stdout" || e2e_fail "css, $encoding: standard output differs from the file"
done

if [ -z "$(command -v chromium chromium-browser 2>/dev/null)" ]; then
  echo "note: chromium is not installed: the style sheets are not parsed (apt-get install chromium)"
  e2e_finish
  exit $?
fi
e2e_require_chromium
cp "$HERE/browser/sheet.html" "$OUT/sheet.html"
for encoding in base64 hex; do
  browse "file://$OUT/sheet.html?sheet=css-$encoding.css" "$OUT/css-$encoding.dom"
  if python3 "$FORMS" css "$OUT/css-$encoding.dom" "$OUT/css-$encoding.report" "$INPUT"; then
    e2e_pass "css, $encoding: parsed by the browser as the files"
  else
    e2e_fail "css, $encoding: the browser's reading of the sheet differs"
    tail -n 5 "$OUT/css-$encoding.dom.log" | sed -e 's/^/    browser: /'
  fi
done

e2e_finish
