#!/usr/bin/env bash
# The README against the tree: its apt-get line names exactly the packages
# that CI installs for the build and the tests, every picture it shows is in
# the repository, a PNG of at most 64 KiB, and no link of it or of any other
# document of the tree (docs/ and the folders' READMEs) points at a file that
# is not there.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
readme=$ROOT/README.md

# The words of the packages=( ... ) list in .ci/run, over as many lines as it takes.
ci=$(sed -n '/^packages=(/,/)/p' "$ROOT/.ci/run" | sed 's/^packages=(//; s/).*//' |
     tr -s ' ' '\n' | sed '/^$/d' | sort)
listed=$(sed -n 's/^apt-get update && apt-get install -y //p' "$readme" | tr -s ' ' '\n' | sed '/^$/d' | sort)
if [ -z "$listed" ]; then
  e2e_fail "no line \"apt-get update && apt-get install -y ...\" in README.md"
elif [ "$ci" = "$listed" ]; then
  e2e_pass "README's apt-get line names what .ci/run installs"
else
  e2e_fail "README's apt-get line and .ci/run differ (< README, > .ci/run):"
  diff <(echo "$listed") <(echo "$ci") | sed -n 's/^[<>].*/    &/p'
fi

pictures=$(sed -n 's/.*!\[[^]]*\](\([^)]*\)).*/\1/p' "$readme")
[ -n "$pictures" ] || e2e_fail "README.md shows no picture"
while IFS= read -r picture; do
  [ -n "$picture" ] || continue
  file=$ROOT/$picture
  if [ ! -f "$file" ]; then
    e2e_fail "README.md shows $picture, which is not in the repository"
  elif [ "$(head -c 8 "$file" | od -An -tx1 | tr -d ' \n')" != 89504e470d0a1a0a ]; then
    e2e_fail "$picture is not a PNG"
  elif [ "$(wc -c <"$file")" -gt 65536 ]; then
    e2e_fail "$picture takes $(wc -c <"$file") bytes; keep it small"
  else
    e2e_pass "README.md shows $picture ($(wc -c <"$file") bytes)"
  fi
done <<<"$pictures"

# Links relative to the document that holds them, anchors dropped; web
# addresses and links within the same page are not followed.
documents=0 links=0 broken=0
while IFS= read -r document; do
  documents=$((documents + 1))
  while IFS= read -r target; do
    target=${target%% *}
    target=${target%%#*}
    case $target in "" | *:*) continue ;; esac
    links=$((links + 1))
    [ -e "$(dirname "$document")/$target" ] && continue
    broken=$((broken + 1))
    e2e_fail "${document#"$ROOT"/} links to $target, which is not in the repository"
  done < <(grep -o '\]([^)]*)' "$document" | sed 's/^](//; s/)$//')
done < <(find "$ROOT" -type d \( -name .git -o -name 'build*' -o -name node_modules \) -prune -o \
              -name '*.md' -print)
if [ "$links" -eq 0 ]; then
  e2e_fail "no link found in the tree's documents"
elif [ "$broken" -eq 0 ]; then
  e2e_pass "the $links links of $documents documents point at files of the repository"
fi
e2e_finish
