#!/usr/bin/env bash
# Takes the README's picture of the example page: runs the given quorrin on a
# copy of the example pictures and has headless Chromium, started as the
# browser test starts it, photograph the page into docs/example-page.png.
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
