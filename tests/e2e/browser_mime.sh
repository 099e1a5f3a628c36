#!/usr/bin/env bash
# --mime=standard in a real browser (headless Chromium): an SVG, a WebP, an
# AVIF and an ICO page render as images of their true sizes, where the
# classic rule's "data:text/html" leaves the SVG a broken image. The
# pictures are tests/fixtures/standard_types. No network is used.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_require python3

HERE=$(cd "$(dirname "$0")" && pwd)
e2e_require_chromium

cp "$HERE/browser/harness.html" "$E2E_TMP/harness.html"

# page NAME OPTIONS...: the page of the four pictures, as the browser reads it.
page() {
  local name=$1
  shift
  mkdir -p "$E2E_TMP/$name"
  cp "$HERE"/../fixtures/standard_types/* "$E2E_TMP/$name/"
  (cd "$E2E_TMP/$name" && "$QUORRIN" -Input 'dot.*' -Output page "$@" </dev/null >../"$name.out" 2>&1) ||
    e2e_fail "$name: quorrin $* failed: $(tail -n 3 "$E2E_TMP/$name.out")"
  browse "file://$E2E_TMP/harness.html?mode=img&page=$name/page.html" "$E2E_TMP/$name.dom"
}

# check NAME EXPECTED: EXPECTED is "alt:loaded:width:height ..." per picture.
check() {
  python3 - "$E2E_TMP/$1.dom" "$2" <<'PY' || e2e_fail "$1: the browser's reading differs (see above)"
import html, json, re, sys
dom = open(sys.argv[1], encoding="utf-8").read()
found = re.search(r'<pre id="result">(.*?)</pre>', dom, re.S)
if not found:
    sys.exit("no result from the harness")
result = json.loads(html.unescape(found.group(1)))
if "error" in result:
    sys.exit("harness: " + result["error"])
entries = {e["key"]: e for e in result["entries"]}
bad = 0
for want in sys.argv[2].split():
    key, loaded, width, height = want.split(":")
    got = entries.get(key)
    if got is None:
        print(f"  {key}: not in the page"); bad += 1; continue
    ok = bool(got.get("loaded")) == (loaded == "yes")
    if ok and loaded == "yes":
        ok = (got.get("width"), got.get("height")) == (int(width), int(height))
    print(f"  {key}: {'ok' if ok else 'WRONG'} loaded={got.get('loaded')} {got.get('width')}x{got.get('height')} {got.get('prefix', '')}")
    bad += not ok
sys.exit(1 if bad else 0)
PY
}

page standard --mime=standard
check standard "jsFileDotsvg:yes:5:8 jsFileDotwebp:yes:6:5 jsFileDotavif:yes:7:3 jsFileDotico:yes:9:4"
page classic
check classic "jsFileDotsvg:no:0:0"
e2e_finish
