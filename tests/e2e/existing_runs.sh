#!/usr/bin/env bash
# Runs that exist without the long options stay byte for byte as they were:
# every command line below runs in a fresh directory of small files, and the
# console text, the exit status and every file left behind (by SHA-256) must
# equal the transcript recorded from the build before long options existed
# (tests/fixtures/existing_runs.golden). Arguments that look like long
# options but are none, or that stand where no option is read, are among
# them. Usage: existing_runs.sh QUORRIN [--print]   (--print: the transcript)
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
e2e_require sha256sum
export LC_ALL=C  # one order for the files listed

GOLDEN=$(cd "$(dirname "$0")/../fixtures" && pwd)/existing_runs.golden

# One case per line: what the directory holds beyond the files ("page" for
# an existing page.html, "-" for nothing), then the words, split at "|".
CASES=(
  "-|"
  "-|-Usage"
  "-|-u|-Bogus"
  "-| -U "
  "-|-Hex"
  "-|-Hex|-h|-R"
  "-|-Hex|-Usage|-Input|x"
  "-|-Hex|-Usage|--help"
  "-|-Hex||--stdout"
  "-|-Bogus"
  "-|page.html"
  "-|-Output"
  "-|-Input"
  "-|-Output|page"
  "-|-Input|*.png"
  "-|-Output|-Hex"
  "-|--help=yes"
  "-|--Help"
  "-|--HELP"
  "-|--hel"
  "-|--helpme"
  "-|--version=2"
  "-|--strict=1"
  "-|--stdout=x"
  "-|--mime"
  "-|--mime="
  "-|--mime=foo"
  "-|--mime=STANDARD"
  "-|--report"
  "-|--bogus"
  "-|--"
  "-|-"
  "-| --help"
  "-|--help |-Input|*"
  "-|-Input|--help|-Output|page"
  "-|-Input|*|-Output|--stdout"
  "-|-Output|--report=r.json|-Input|*.txt"
  "-|-Input|*.png|-Output|page"
  "-|-Input|*|-Output|page"
  "-|-Input|*|-Output|page|-JavaScript"
  "-|-Input|*|-Output|page|-Hex|-JS"
  "-|-i|*.PNG|-o|page.HTML|-h"
  "-|-Input|*.none|-Output|page"
  "-|-Input|empty.png|-Output|page"
  "page|-Input|*|-Output|page"
  "page|-Input|*|-Output|page|-Replace"
  "page|-Replace|-Input|*.svg|-Output|page.html"
)

make_files() {
  printf '\x89PNG\r\n\x1a\nmy photo' >"My Photo.PNG"
  printf '\x89PNG\r\n\x1a\nsecond' >a.png
  printf 'GIF89a\x01\x00\x01\x00' >b.gif
  printf '\x00\x00\x00\x18ftypmp42' >clip.mp4
  printf '<svg xmlns="http://www.w3.org/2000/svg"/>' >logo.svg
  printf 'plain text\n' >notes.txt
  printf '\xff\xd8\xff\xe0JFIF' >Photo.JPE
  printf 'RIFF\x00\x00\x00\x00WEBPVP8 ' >x.webp
  printf '\x00\x00\x01\x00\x01\x00' >icon.ico
  : >empty.png
}

transcript() {
  local line setup words i output status file
  for line in "${CASES[@]}"; do
    setup=${line%%|*}
    IFS='|' read -r -a words <<<"${line#*|}"
    [ "${line#*|}" = "" ] && words=()
    rm -rf "$E2E_TMP/run" && mkdir "$E2E_TMP/run" && cd "$E2E_TMP/run" || exit 1
    make_files
    [ "$setup" = page ] && printf 'old page' >page.html
    output=$("$QUORRIN" "${words[@]}" </dev/null 2>&1; echo "status $?")
    printf '=== %s\n' "${line#*|}"
    printf '%s\n' "$output"
    for file in * .[!.]*; do
      [ -e "$file" ] || continue
      printf 'file %s %s\n' "$file" "$(sha256sum <"$file" | cut -c1-64)"
    done
    cd "$E2E_TMP" || exit 1
  done
}

if [ "${2:-}" = --print ]; then
  transcript
  exit 0
fi
if ! diff -u "$GOLDEN" <(transcript) >"$E2E_TMP/diff"; then
  echo "FAIL: a run without long options changed"
  head -n 60 "$E2E_TMP/diff"
  exit 1
fi
echo "PASS: ${#CASES[@]} command lines byte for byte as before"
