#!/usr/bin/env bash
# Runs two builds of quorrin on the same folders and fails unless they agree
# byte for byte: the page, the console text and the exit status, in both
# forms (image elements and -JavaScript), the gallery, and both encodings
# (Base64 and -Hex). The folders hold every file length from 0 to 300 bytes, files of a
# few MiB around the encoder's piece sizes, every byte value, odd names and
# the example folder.
#
#   bash tests/same_pages.sh REFERENCE CANDIDATE...
#
# Each argument is an executable: a binary, or a launcher that runs one under
# an emulator (a cross build's tests/emulated/quorrin).
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: bash $0 REFERENCE CANDIDATE..." >&2
  exit 2
fi
binaries=()
for binary in "$@"; do
  [ -x "$binary" ] || { echo "not an executable: $binary" >&2; exit 2; }
  binaries+=("$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")")
done
source_dir=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorrin-same-pages.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

folders=$scratch/folders
python3 - "$folders" <<'PY'
import os, random, sys

root = os.fsencode(sys.argv[1])
rnd = random.Random(20240601)

def folder(name):
    path = os.path.join(root, name)
    os.makedirs(path)
    return path

def put(path, name, data):
    with open(os.path.join(path, name), "wb") as f:
        f.write(data)

# Every tail that the vector kernels leave to the scalar code, and the empty
# file, which is reported as not processed.
lengths = folder(b"lengths")
extensions = [b".png", b".gif", b".txt", b".JPEG", b".mp4", b".bin", b""]
for n in range(301):
    put(lengths, b"f%03d%s" % (n, extensions[n % len(extensions)]), rnd.randbytes(n))

# A few MiB: around the pieces and the tail that the encoder sets aside.
large = folder(b"large")
for n in (2 << 20, (3 << 20) + 1, (1 << 20) - 1, (3 << 17) + 2, 3075, 3076):
    put(large, b"big%d.bin" % n, rnd.randbytes(n))

names = folder(b"names")
put(names, b"All Bytes.png", bytes(range(256)) * 3 + b"\xff")
put(names, b"My Photo.PNG", b"abc")
put(names, b"\xc4pfel und Birnen.gif", rnd.randbytes(1000))
put(names, b"2020-01.jpg", rnd.randbytes(47))
put(names, b"a.b.c", rnd.randbytes(48))
put(names, b"_-_", rnd.randbytes(49))
put(names, b"x.", b"\x00" * 95)
put(names, b"zero.bmp", b"\x00" * 96)
PY
mkdir "$folders/example"
cp -p "$source_dir"/example/* "$folders/example/"
rm -f "$folders/example/page.html"

# run BINARY FOLDER OUT FLAGS...: OUT.console, OUT.status and, when a page was
# written, OUT.html; the page is moved away so the next run finds the folder
# as it was.
run() {
  local binary=$1 folder=$2 out=$3
  shift 3
  local status=0
  (cd "$folder" && "$binary" "$@" -Input "*" -Output page </dev/null >"$out.console" 2>&1) || status=$?
  echo "$status" >"$out.status"
  if [ -e "$folder/page.html" ]; then
    mv "$folder/page.html" "$out.html"
  fi
}

results=$scratch/results
mkdir "$results"
passed=0
failed=0
for folder in "$folders"/*/; do
  folder=${folder%/}
  name=$(basename "$folder")
  # Files the page must hold: the non-empty ones.
  embedded=$(find "$folder" -maxdepth 1 -type f -size +0c | wc -l)
  for flags in "" "-Hex" "-JavaScript" "-JavaScript -Hex" "--form=gallery" "--form=gallery -Hex"; do
    case_name="$name ${flags:-(Base64 images)}"
    tag="$name${flags// /}"
    # shellcheck disable=SC2086 # the flags are separate words
    run "${binaries[0]}" "$folder" "$results/$tag.0" $flags
    reference=$results/$tag.0
    uris=0
    # A URI is a quoted "data:" and its type; the gallery's policy and icon
    # name "data:" too.
    [ -f "$reference.html" ] && uris=$(grep -o '"data:[a-z]' "$reference.html" | wc -l)
    if [ "$(cat "$reference.status")" != 0 ] || [ "$uris" -ne "$embedded" ]; then
      echo "FAIL: $case_name: the reference ended with status $(cat "$reference.status")" \
           "and embedded $uris of $embedded files"
      sed -n '1,20p' "$reference.console"
      failed=$((failed + 1))
      continue
    fi
    for ((i = 1; i < ${#binaries[@]}; i++)); do
      # shellcheck disable=SC2086
      run "${binaries[$i]}" "$folder" "$results/$tag.$i" $flags
      candidate=$results/$tag.$i
      verdict=""
      for part in status console html; do
        if [ ! -f "$candidate.$part" ] || ! cmp -s "$reference.$part" "$candidate.$part"; then
          verdict+=" $part"
        fi
      done
      if [ -z "$verdict" ]; then
        passed=$((passed + 1))
      else
        echo "FAIL: $case_name: ${binaries[$i]} differs from ${binaries[0]} in:$verdict"
        if [ -f "$candidate.html" ]; then
          cmp "$reference.html" "$candidate.html" || true
        fi
        diff "$reference.console" "$candidate.console" | sed -n '1,20p' || true
        failed=$((failed + 1))
      fi
    done
  done
done
echo "same pages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
