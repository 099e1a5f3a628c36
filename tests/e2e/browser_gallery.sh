#!/usr/bin/env bash
# The gallery form in a real browser (headless Chromium over its debugging
# pipe): pictures of every kind the browser draws, other files, and names
# that try to break out of the page's markup, style and script, in Base64 and
# in percent-hex; then a page of 10,000 pictures. See browser/gallery.py for
# what is checked at each window.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_require python3

HERE=$(cd "$(dirname "$0")" && pwd)
BROWSER_DIR=$HERE/browser
GALLERY=$BROWSER_DIR/gallery.py

# --- the inputs ----------------------------------------------------------------

INPUT=$E2E_TMP/input
python3 "$BROWSER_DIR/images.py" make "$INPUT" >/dev/null || { echo "FAIL: could not make the images"; exit 1; }
cp "$HERE"/../../example/*.jpg "$INPUT/"
printf '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"><rect width="40" height="30" fill="#c33"/></svg>' \
  >"$INPUT/red box.svg"
printf 'plain text\n' >"$INPUT/notes.txt"
head -c 3000 /dev/zero >"$INPUT/blob.bin"
# Names that would end an attribute, a tag, the style or the script, span
# lines, turn the text around, or are no UTF-8. A "/" only comes from a
# folder: "<" is one, so its files are named "</script>..." and "</style>...".
png=$(ls "$INPUT"/*.png | head -n 1)
mkdir "$INPUT/<"
cp "$png" "$INPUT/<"/'script><script>alert(1)<.png'
printf 'body{display:none}\n' >"$INPUT/<"/'style><style>x.css'
cp "$png" "$INPUT"/'quote" and '"'"'apos'"'"' & amp.png'
cp "$png" "$INPUT/$(printf 'two\nlines.png')"
cp "$png" "$INPUT/$(printf '\xe2\x80\xaegnp.txt.png')"
cp "$png" "$INPUT/$(printf 'not utf-8 \xff.png')"
printf 'x' >"$INPUT/$(printf '\xe2\x80\xaetxt.exe')"
TITLE='</title><script>alert(1)</script> & "Q"'

# The files as the browser will read them: names that are not UTF-8 carry
# U+FFFD where the bytes were.
python3 - "$INPUT" "$TITLE" >"$E2E_TMP/expect.json" <<'PY'
import json, os, sys
root, title = sys.argv[1], sys.argv[2]
pictures = {"png", "apng", "jpg", "jpeg", "jfif", "gif", "webp", "avif", "svg", "bmp", "ico"}
files = []
for folder, _, names in os.walk(os.fsencode(root)):
    for name in names:
        path = os.path.join(folder, name)
        shown = os.path.relpath(path, os.fsencode(root)).decode("utf-8", "replace")
        ext = shown.rsplit(".", 1)[-1].lower() if "." in shown.rsplit("/", 1)[-1] else ""
        files.append({"name": shown, "bytes": os.path.getsize(path), "picture": ext in pictures})
json.dump({"title": title, "files": files}, sys.stdout)
PY

# --- the pages -----------------------------------------------------------------

# gallery NAME OPTIONS...: the gallery of a copy of the inputs in $E2E_TMP/NAME.
gallery() {
  local name=$1
  shift
  local dir=$E2E_TMP/$name
  cp -a "$INPUT" "$dir"
  local rc=0
  (cd "$dir" && timeout 60 "$QUORRIN" -Input '*' -Output page --recursive --form=gallery "$@" \
     </dev/null >"$E2E_TMP/$name.out" 2>&1) || rc=$?
  if [ "$rc" != 0 ] || [ ! -s "$dir/page.html" ]; then
    e2e_fail "$name: quorrin $* ended with status $rc: $(tail -n 5 "$E2E_TMP/$name.out")"
    return 1
  fi
  local processed
  processed=$(grep -c '^Processed ' "$E2E_TMP/$name.out")
  [ "$processed" = "$(find "$INPUT" -type f -printf x | wc -c)" ] ||
    e2e_fail "$name: $processed files reported as processed"
}

for variant in base64 hex; do
  options=(--title="$TITLE")
  [ "$variant" = hex ] && options+=(-Hex)
  gallery "$variant" "${options[@]}" || continue
  if python3 "$GALLERY" policy "$E2E_TMP/$variant/page.html"; then
    e2e_pass "$variant: the policy lets in the page's own style and script alone"
  else
    e2e_fail "$variant: the policy does not fit the page"
  fi
  # The same page through standard output, from a copy of the same name.
  mkdir "$E2E_TMP/$variant.piped"
  cp -a "$INPUT" "$E2E_TMP/$variant.piped/$variant"
  (cd "$E2E_TMP/$variant.piped/$variant" && "$QUORRIN" -Input '*' -Output page --recursive --form=gallery \
     --stdout "${options[@]}" </dev/null >"$E2E_TMP/$variant.stdout" 2>/dev/null)
  same_file "$E2E_TMP/$variant.stdout" "$E2E_TMP/$variant/page.html" ||
    e2e_fail "$variant: the page on standard output differs from the page file"
done

e2e_require_chromium
for variant in base64 hex; do
  [ -s "$E2E_TMP/$variant/page.html" ] || continue
  if timeout 300 python3 "$GALLERY" check "$CHROMIUM" "$E2E_TMP/$variant/page.html" "$E2E_TMP/expect.json" \
       ${GALLERY_SHOTS:+"$GALLERY_SHOTS"}; then
    e2e_pass "$variant: the gallery at a narrow and a wide window"
  else
    e2e_fail "$variant: the gallery in the browser (see above)"
  fi
done

# --- 10,000 pictures -------------------------------------------------------------

MANY=$E2E_TMP/many
mkdir "$MANY"
python3 - "$MANY" 10000 <<'PY'
import os, struct, sys, zlib
folder, count = sys.argv[1], int(sys.argv[2])
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
for i in range(count):
    # 4x3 pixels of one colour of its own.
    colour = bytes(((i * 37) % 256, (i * 91) % 256, (i * 53) % 256))
    rows = b"".join(b"\0" + colour * 4 for _ in range(3))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 3, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
    with open(os.path.join(folder, "p%05d.png" % i), "wb") as f:
        f.write(png)
PY
if (cd "$MANY" && timeout 120 "$QUORRIN" -Input '*.png' -Output page --form=gallery </dev/null >/dev/null 2>&1) &&
   # Without --title the folder names the page.
   { grep -q $'^<title>many</title>\r$' "$MANY/page.html" || { e2e_fail "the page is not titled by its folder"; false; }; } &&
   timeout 300 python3 "$GALLERY" many "$CHROMIUM" "$MANY/page.html" 10000; then
  e2e_pass "a gallery of 10,000 pictures opens and scrolls to its end"
else
  e2e_fail "the gallery of 10,000 pictures (see above)"
fi

e2e_finish
