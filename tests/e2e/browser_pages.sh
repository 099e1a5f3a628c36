#!/usr/bin/env bash
# The generated pages in a real browser (headless Chromium): PNG, GIF, BMP and
# JPEG files of known sizes, names that give the same variable name, and the
# example folder's files, embedded in the
# image form and the JavaScript form, in Base64 and in percent-hex. Every
# image must decode with its true width and height, and every URI must give
# back the file's bytes exactly. No network is used.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_require python3 sha256sum

HERE=$(cd "$(dirname "$0")" && pwd)
BROWSER_DIR=$HERE/browser
EXAMPLE_DIR=$HERE/../../example
IMAGES=$BROWSER_DIR/images.py

e2e_require_chromium

# --- the inputs ----------------------------------------------------------------
# PNG, GIF and BMP from images.py, JPEG from the browser, the example folder
# and tests/fixtures: every kind that the page gives an image type.

INPUT=$E2E_TMP/input
python3 "$IMAGES" make "$INPUT" || { echo "FAIL: could not make the images"; exit 1; }

# JPEG from the browser's own encoder, 11x8, under two extensions.
browse "file://$BROWSER_DIR/make_jpeg.html?w=11&h=8" "$E2E_TMP/jpeg.dom"
jpeg_uri=$(sed -n 's/.*<pre id="jpeg">data:image\/jpeg;base64,\([^<]*\)<\/pre>.*/\1/p' "$E2E_TMP/jpeg.dom")
if [ -z "$jpeg_uri" ] || ! printf '%s' "$jpeg_uri" | base64 -d >"$INPUT/Photo.jpeg" 2>/dev/null; then
  echo "FAIL: the browser made no JPEG"
  sed -e 's/^/    /' "$E2E_TMP/jpeg.dom.log" | tail -n 20
  exit 1
fi
cp "$INPUT/Photo.jpeg" "$INPUT/snap 2.jpg"

# The example folder's pictures, as shipped: not the page that the README's
# quick start leaves there.
if [ -d "$EXAMPLE_DIR" ]; then
  for f in "$EXAMPLE_DIR"/*; do
    case $f in
      *.png | *.gif | *.bmp | *.jpg | *.jpeg) cp "$f" "$INPUT/" ;;
    esac
  done
fi

# Our own fixtures, under names of their own.
for f in "$HERE"/../fixtures/*; do
  case $f in
    *.png | *.gif | *.bmp | *.jpg | *.jpeg) cp "$f" "$INPUT/fixture $(basename "$f")" ;;
  esac
done

# Names that give the same variable name: in the JavaScript form each must
# stay reachable under a name of its own, with its own bytes.
for name in "a b.txt" "A_B.txt" "ab.txt" "abtxt2" "日本.txt" "中国.txt"; do
  printf 'the file named %s\n' "$name" >"$INPUT/$name"
done

# Made files must be valid; the examples only get a warning, since browsers
# forgive what a strict reader does not.
python3 "$IMAGES" validate "$INPUT"/* >"$E2E_TMP/validate.txt"
cat "$E2E_TMP/validate.txt"
while IFS= read -r bad; do
  if [ -e "$EXAMPLE_DIR/$bad" ]; then
    echo "warning: the example file $bad is not strictly valid"
  else
    e2e_fail "the made file $bad is invalid"
  fi
done < <(sed -n 's/^INVALID \([^:]*\):.*/\1/p' "$E2E_TMP/validate.txt")

python3 "$IMAGES" expect "$INPUT" "$E2E_TMP/expect.js" || { echo "FAIL: no expectations"; exit 1; }
cp "$BROWSER_DIR/harness.html" "$E2E_TMP/harness.html"

# --- the four pages -----------------------------------------------------------------

# variant NAME MODE OPTIONS...: runs the program on a copy of the inputs and
# opens the page in the harness.
variant() {
  local name=$1 mode=$2
  shift 2
  local dir=$E2E_TMP/$name
  mkdir -p "$dir"
  cp -p "$INPUT"/* "$dir/"
  local rc=0
  (cd "$dir" && timeout 30 "$QUORRIN" -Input '*' -Output page "$@" </dev/null >"$E2E_TMP/$name.out" 2>&1) || rc=$?
  if [ "$rc" != 0 ] || [ ! -s "$dir/page.html" ]; then
    e2e_fail "$name: quorrin $* ended with status $rc: $(tail -n 5 "$E2E_TMP/$name.out")"
    return
  fi
  local processed
  processed=$(grep -c '^Processed ' "$E2E_TMP/$name.out")
  if [ "$processed" != "$(ls "$INPUT" | wc -l)" ]; then
    e2e_fail "$name: $processed files reported as processed: $(cat "$E2E_TMP/$name.out")"
  fi
  local form=${mode%%-*}
  browse "file://$E2E_TMP/harness.html?mode=$form&page=$name/page.html" "$E2E_TMP/$name.dom"
  if python3 "$IMAGES" check "$E2E_TMP/$name.dom" "$E2E_TMP/expect.js" "$mode"; then
    :
  else
    e2e_fail "$name: the browser's reading of the page differs (see above)"
    echo "    page: $(head -c 300 "$dir/page.html" | tr '\r\n' '  ')"
    tail -n 5 "$E2E_TMP/$name.dom.log" | sed -e 's/^/    browser: /'
  fi
}

variant image_base64 img-b64
variant image_hex img-hex -Hex
variant script_base64 js-b64 -JavaScript
variant script_hex js-hex -JavaScript -Hex

e2e_finish
