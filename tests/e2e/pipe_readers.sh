#!/usr/bin/env bash
# A page through a pipe reaches every kind of reader byte for byte as it is
# written to a file: a reader that tees the pipe's pages and splices them on
# while it holds them (splice_reader.py), and a slow reader that reads little
# at a time, for large files (the pieces of several threads) among small
# ones, in both encodings, on all processors and on one.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_require python3 cmp head taskset
READER="$(cd "$(dirname "$0")" && pwd)/splice_reader.py"

mkdir "$E2E_TMP/in" && cd "$E2E_TMP/in" || exit 1
head -c 6000001 /dev/urandom >big.bin
head -c 1500000 /dev/urandom >middle.bin
printf 'abc' >small.png

for encoding in "" -Hex; do
  "$QUORRIN" -Input '*' -Output ../file -R $encoding </dev/null >/dev/null 2>&1 || e2e_fail "the file run $encoding failed"
  for cores in all 0; do
    run=("$QUORRIN")
    [ "$cores" = all ] || run=(taskset -c "$cores" "$QUORRIN")
    case="$encoding on cores $cores"

    "${run[@]}" -Input '*' --stdout $encoding </dev/null 2>/dev/null | python3 "$READER" ../spliced ../teed 2
    status=("${PIPESTATUS[@]}")
    [ "${status[1]}" = 77 ] && e2e_skip "no tee or splice here"
    [ "${status[0]}" = 0 ] && [ "${status[1]}" = 0 ] || e2e_fail "$case: statuses ${status[*]} through tee and splice"
    cmp -s ../spliced ../file.html || e2e_fail "$case: the spliced page differs from the file"
    cmp -s ../teed ../file.html || e2e_fail "$case: the teed page differs from the file"

    "${run[@]}" -Input '*' --stdout $encoding </dev/null 2>/dev/null |
      python3 -c 'import sys, time
out = sys.stdout.buffer
while True:
    part = sys.stdin.buffer.read1(4096)
    if not part:
        break
    out.write(part)
    time.sleep(0.0002)' >../slow
    cmp -s ../slow ../file.html || e2e_fail "$case: the page read slowly differs from the file"
  done
done

[ "$E2E_FAILURES" = 0 ] && e2e_pass "the page through pipes to every kind of reader"
e2e_finish
