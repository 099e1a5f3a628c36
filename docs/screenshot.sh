#!/usr/bin/env bash
# Takes the README's pictures of the example pages: runs the given quorrin on
# a copy of the example pictures and has headless Chromium, started as the
# browser test starts it, photograph the page into docs/example-page.png; then
# the gallery of the same folder, light in a wide window and dark in a narrow
# one, through the browser tests' DevTools client, into docs/gallery-light.png
# and docs/gallery-dark.png.
# Usage: bash docs/screenshot.sh path/to/quorrin
set -euo pipefail
binary=$(cd "$(dirname "${1:?usage: bash docs/screenshot.sh path/to/quorrin}")" && pwd)/$(basename "$1")
docs=$(cd "$(dirname "$0")" && pwd)
browser=$(command -v chromium || command -v chromium-browser) ||
  { echo "chromium is not installed (apt-get install chromium)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/example" "$work/profile"
cp -p "$docs"/../example/* "$work/example/"
rm -f "$work/example/page.html"
(cd "$work/example" && "$binary" -Input "*" -Output page </dev/null >/dev/null)

# The pictures and the page's margins are 488 pixels wide; headless Chromium
# leaves the lower part of a window under about 145 pixels blank.
flags=(--headless --disable-gpu --disable-background-networking --disable-component-update
       --disable-sync --no-first-run --user-data-dir="$work/profile" --hide-scrollbars
       --virtual-time-budget=5000 --window-size=488,150 --screenshot="$work/shot.png")
[ "$(id -u)" = 0 ] && flags+=(--no-sandbox)
timeout 60 "$browser" "${flags[@]}" "file://$work/example/page.html" >/dev/null 2>&1 </dev/null
cp "$work/shot.png" "$docs/example-page.png"
echo "docs/example-page.png: $(wc -c <"$docs/example-page.png") bytes"

# The gallery is titled by its folder; the first page is not one of its files.
rm "$work/example/page.html"
mv "$work/example" "$work/Example pictures"
(cd "$work/Example pictures" && "$binary" -Input "*" -Output gallery --form=gallery </dev/null >/dev/null)
cdp=$docs/../tests/e2e/browser/cdp.py
python3 "$cdp" screenshot "$browser" "file://$work/Example%20pictures/gallery.html" "$docs/gallery-light.png" 980 380 light
python3 "$cdp" screenshot "$browser" "file://$work/Example%20pictures/gallery.html" "$docs/gallery-dark.png" 390 560 dark
for shot in gallery-light gallery-dark; do echo "docs/$shot.png: $(wc -c <"$docs/$shot.png") bytes"; done
