#!/usr/bin/env bash
# Under a low limit of open descriptors every readable file is embedded, on
# one processor, on two and on all: a file fails only for a reason of its
# own, never for the descriptors that the run's other inputs hold. The page
# is the one of a run without the limit, byte for byte.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_require prlimit taskset cmp
# A launcher script runs the binary under an emulator, whose own descriptors
# count against the limit too.
[ "$(head -c 2 "$QUORRIN")" = '#!' ] && e2e_skip "the binary runs under an emulator that holds descriptors of its own"

mkdir "$E2E_TMP/in" && cd "$E2E_TMP/in" || exit 1
for i in $(seq 1 300); do head -c 3000 /dev/urandom >"s$i.bin"; done
head -c $((8 << 20)) /dev/urandom >large.bin  # pieces read by several threads
printf 'x' >one.txt
"$QUORRIN" -Input '*' -Output ../free </dev/null >/dev/null 2>&1 || e2e_fail "the run without a limit failed"

# The leak check at a sanitized run's end opens files of its own, which a
# limit this low may not leave it: the program's descriptors are the case.
[ "${QUORRIN_SANITIZED:-}" = 1 ] && export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
# The sanitizer's runtime makes pipes of its own on any thread, in that
# thread's table of descriptors, where a reader's table at 8 may leave it
# none: a sanitized run starts at 16.
limits="8 16 32"
[ "${QUORRIN_SANITIZED:-}" = 1 ] && limits="16 32"
last=$(($(nproc) - 1))
for cores in 0 0,1 "0-$last"; do
  for limit in $limits; do
    name="limit $limit on cores $cores"
    rm -f ../limited.html
    taskset -c "$cores" prlimit --nofile="$limit" "$QUORRIN" -Input '*' -Output ../limited </dev/null >../log 2>&1
    status=$?
    if [ "$status" != 0 ]; then
      e2e_fail "$name: status $status: $(grep -v '^Processed' ../log | tail -n 5)"
    elif grep -q '^Unable' ../log; then
      e2e_fail "$name: $(grep -c '^Unable' ../log) files not processed, the first: $(grep -m 1 '^Unable' ../log)"
    elif ! cmp -s ../limited.html ../free.html; then
      e2e_fail "$name: the page differs from the one without a limit"
    else
      e2e_pass "$name: every file embedded"
    fi
  done
done
e2e_finish
