#!/usr/bin/env bash
# The whole test suite under ThreadSanitizer. A report ends its process with
# status 66, which fails the case; each report is also kept in a folder of
# this stage's own, and any report there fails the stage, even one from a run
# whose status no case looks at (the program in a terminal, a run killed on
# purpose).
set -euo pipefail
cd "$(dirname "$0")/.."

reports=$(mktemp -d "${TMPDIR:-/tmp}/quorrin-tsan.XXXXXX")
trap 'rm -rf "$reports"' EXIT
rm -rf build/tsan
status=0
QUORRIN_TSAN_OPTIONS="log_path=$reports/report" cmake --workflow --preset tsan </dev/null || status=$?

# TSan names each log after the process that wrote it: report.PID.
count=0
for log in "$reports"/report.*; do
  [ -e "$log" ] || continue
  count=$((count + 1))
  echo "--- $(basename "$log")"
  cat "$log"
done
if [ "$count" -gt 0 ]; then
  echo "ThreadSanitizer reported in $count processes" >&2
  status=1
else
  echo "ThreadSanitizer: no report"
fi
exit "$status"
