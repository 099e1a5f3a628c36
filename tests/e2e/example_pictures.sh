#!/usr/bin/env bash
# The example folder: its pictures are what its script draws, byte for byte;
# it shows only pictures (one each of PNG, GIF, BMP and JPEG), each valid, at
# least 64 x 64 pixels and no more than a few KiB; and the page made from it
# with -Input "*" holds exactly those four.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_require python3

HERE=$(cd "$(dirname "$0")" && pwd)
EXAMPLE=$HERE/../../example
IMAGES=$HERE/browser/images.py

python3 "$EXAMPLE/.make-pictures.py" "$E2E_TMP/drawn" >/dev/null ||
  { e2e_fail "the example script failed"; e2e_finish; }
shipped=$(cd "$EXAMPLE" && for f in *; do [ "$f" = page.html ] || printf '%s\n' "$f"; done)
drawn=$(cd "$E2E_TMP/drawn" && printf '%s\n' *)
if [ "$shipped" = "$drawn" ]; then
  e2e_pass "the folder holds the script's pictures: $(echo $shipped)"
else
  e2e_fail "the folder holds [$(echo $shipped)], the script draws [$(echo $drawn)]"
fi
while IFS= read -r name; do
  if [ -f "$EXAMPLE/$name" ] && ! cmp -s "$EXAMPLE/$name" "$E2E_TMP/drawn/$name"; then
    e2e_fail "$name differs from what the script draws: run python3 example/.make-pictures.py"
  fi
done <<<"$drawn"

kinds=""
while IFS= read -r line; do
  case $line in
    "valid   "*) ;;
    *) e2e_fail "$line"; continue ;;
  esac
  name=${line#valid   }
  size=${name##* }
  name=${name% *}
  width=${size%x*}
  height=${size#*x}
  bytes=$(wc -c <"$E2E_TMP/drawn/$name")
  ext=${name##*.}
  kinds="$kinds ${ext,,}"
  if [ "$width" -lt 64 ] || [ "$height" -lt 64 ]; then
    e2e_fail "$name is only $size pixels"
  elif [ "$bytes" -gt 8192 ]; then
    e2e_fail "$name takes $bytes bytes, more than a few KiB"
  fi
done < <(python3 "$IMAGES" validate "$E2E_TMP/drawn"/*)
if [ "$(tr ' ' '\n' <<<"$kinds" | sed '/^$/d' | sort | tr '\n' ' ')" = "bmp gif jpg png " ]; then
  e2e_pass "one picture of each kind, each valid and at least 64 x 64"
else
  e2e_fail "picture kinds:$kinds"
fi

# The quick start's page: every file of the folder, and each is a picture.
mkdir "$E2E_TMP/page"
cp -p "$EXAMPLE"/.make-pictures.py "$E2E_TMP/drawn"/* "$E2E_TMP/page/"
(cd "$E2E_TMP/page" && "$QUORRIN" -Input "*" -Output page </dev/null >"$E2E_TMP/run.txt" 2>&1)
images=$(grep -c '<img alt="[^"]*" src="data:image/\(png\|gif\|bmp\|jpg\);base64,' "$E2E_TMP/page/page.html")
if [ "$images" = 4 ] && [ "$(grep -c '^Processed ' "$E2E_TMP/run.txt")" = 4 ]; then
  e2e_pass "the folder's page shows the four pictures and nothing else"
else
  e2e_fail "the folder's page holds $images pictures: $(cat "$E2E_TMP/run.txt")"
fi
e2e_finish
