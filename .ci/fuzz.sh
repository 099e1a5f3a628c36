#!/usr/bin/env bash
# Builds the libFuzzer targets under ASan and UBSan and runs each for a bounded
# time, all at once. Fails on any finding: a non-zero exit or a crash file.
# FUZZ_SECONDS overrides the time per target (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive

# shellcheck source=.ci/install-missing.sh
source .ci/install-missing.sh
install_missing clang-14 libclang-rt-14-dev
# The preset asks for clang++; Debian names the compiler after its version.
if ! command -v clang++ >/dev/null; then
  export PATH="/usr/lib/llvm-14/bin:$PATH"
fi

seconds="${FUZZ_SECONDS:-60}"
build=build/fuzz
rm -rf "$build"
cmake --preset fuzz </dev/null
cmake --build --preset fuzz </dev/null

targets=(mask_match_fuzz argument_parser_fuzz data_uri_fuzz page_line_fuzz)
runs="$build/runs"
mkdir -p "$runs"
pids=()
for t in "${targets[@]}"; do
  # New inputs go to a scratch corpus; the seeds in the repo stay as they are.
  mkdir -p "$runs/$t/corpus" "$runs/$t/artifacts"
  "$build/fuzz/$t" "$runs/$t/corpus" "fuzz/corpus/$t" \
    -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$runs/$t/artifacts/" >"$runs/$t/log" 2>&1 </dev/null &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  status=0
  wait "${pids[$i]}" || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$runs/$t/log" | tail -1)
  findings=$(find "$runs/$t/artifacts" -type f | wc -l)
  printf '%-22s exit %-3s executions %-10s findings %s\n' "$t" "$status" "${executions:-?}" "$findings"
  if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
    failed=1
    echo "--- $t: last lines of $runs/$t/log"
    tail -40 "$runs/$t/log"
    find "$runs/$t/artifacts" -type f -print
  fi
done
exit "$failed"
