#!/usr/bin/env bash
# CI stage: every case again outside ctest, many to a process, each process
# in an order of its own, so that no case may lean on another having run
# before it. gtest's sharding deals the cases out to a few processes that run
# side by side; each shuffles its share with a seed of its own, printed with
# the command that repeats that order.
# Usage: .ci/shuffled.sh [TEST_BINARY]   (default build/test/tests/quorrin_tests)
# SHUFFLE_SHARDS overrides the number of processes (default: the cores, at most 8).
set -euo pipefail
cd "$(dirname "$0")/.."

tests=${1:-build/test/tests/quorrin_tests}
cores=$(nproc)
shards=${SHUFFLE_SHARDS:-$((cores < 8 ? cores : 8))}
[ "$shards" -ge 1 ] || shards=1
# gtest takes seeds from 1 to 99999 (0 would mean "from the clock").
first=$(($(date +%s) % 99999))

logs=$(mktemp -d "${TMPDIR:-/tmp}/quorrin-shuffled.XXXXXX")
trap 'rm -rf "$logs"' EXIT
pids=()
seeds=()
for ((i = 0; i < shards; i++)); do
  seed=$(((first + i) % 99999 + 1))
  seeds+=("$seed")
  # A command put in the background by a shell without job control starts
  # with SIGINT and SIGQUIT ignored; the signal cases need them as usual.
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i env --default-signal=INT,QUIT \
    "$tests" --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1 >"$logs/$i" 2>&1 </dev/null &
  pids+=($!)
done

failed=0
ran=0
for ((i = 0; i < shards; i++)); do
  status=0
  wait "${pids[$i]}" || status=$?
  repeat="GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i $tests --gtest_shuffle --gtest_random_seed=${seeds[$i]}"
  echo "--- shard $((i + 1)) of $shards, seed ${seeds[$i]}: exit $status (repeat: $repeat)"
  cat "$logs/$i"
  [ "$status" -eq 0 ] || failed=1
  count=$(sed -n 's/^\[==========\] \([0-9]*\) tests\? from .* ran\..*/\1/p' "$logs/$i")
  ran=$((ran + ${count:-0}))
done
# The shards together ran every case once.
listed=$("$tests" --gtest_list_tests | grep -c '^  ')
echo "--- $ran of $listed cases ran in $shards shards"
if [ "$ran" -ne "$listed" ]; then
  echo "the shards ran $ran cases, the binary has $listed" >&2
  failed=1
fi
exit "$failed"
