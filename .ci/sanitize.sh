#!/usr/bin/env bash
# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# then one end-to-end run of the optimised program under valgrind, which must
# report no error and no leak.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive

# shellcheck source=.ci/install-missing.sh
source .ci/install-missing.sh
install_missing valgrind

rm -rf build/sanitize
cmake --workflow --preset sanitize </dev/null

# The optimised binary CI built already; a release build when there is none.
binary=build/test/quorrin
if [ ! -x "$binary" ]; then
  cmake --workflow --preset release </dev/null
  binary=build/release/quorrin
fi
binary="$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r example "$work/example"
status=0
for options in "" "-Hex -JavaScript"; do
  # shellcheck disable=SC2086  # the options are words
  (cd "$work/example" && valgrind --quiet --error-exitcode=1 --leak-check=full \
      --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect \
      "$binary" -Input '*' -Output page -Replace $options </dev/null) >"$work/log" 2>&1 || status=$?
  if [ "$status" -ne 0 ] || ! grep -q '^Processed ' "$work/log" || [ ! -s "$work/example/page.html" ]; then
    echo "valgrind run failed ($options): status $status"
    cat "$work/log"
    exit 1
  fi
  echo "valgrind ($options): no error, no leak; $(grep -c '^Processed ' "$work/log") files embedded"
done
