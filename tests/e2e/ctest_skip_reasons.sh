#!/usr/bin/env bash
# The reasons that follow ctest's summary: a small project with the build's
# CTestCustom.cmake.in runs cases that skip in each way this suite does (a
# GoogleTest skip, a script's exit 77), pass, fail and are disabled, from a
# directory with a space in its name; every case that did not run must be
# listed once with its own reason, and nothing else.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_require cmake ctest ninja

TESTS=$(cd "$(dirname "$0")/.." && pwd)
project="$E2E_TMP/a project"
mkdir -p "$project/tests"
cp "$TESTS/CTestCustom.cmake.in" "$TESTS/skip_reasons.cmake" "$project/tests/"
cat >"$project/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(skip_reasons NONE)
enable_testing()
add_subdirectory(tests)
EOF
cat >"$project/tests/CMakeLists.txt" <<'EOF'
add_test(NAME gtest_skip COMMAND sh -c [[printf '[ RUN      ] A.B\nx.cpp:3: Skipped\nno /dev/full; here [1]\n[  SKIPPED ] A.B (0 ms)\n']])
set_tests_properties(gtest_skip PROPERTIES SKIP_REGULAR_EXPRESSION [=[\[  SKIPPED \]]=])
add_test(NAME script_skip COMMAND sh -c "echo checking; echo 'SKIP: tmux is not installed'; exit 77")
add_test(NAME silent_skip COMMAND sh -c "exit 77")
set_tests_properties(script_skip silent_skip PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME passes COMMAND sh -c "echo SKIP: not really")
add_test(NAME fails COMMAND sh -c "echo broken; exit 1")
add_test(NAME switched_off COMMAND sh -c "echo never")
set_tests_properties(switched_off PROPERTIES DISABLED TRUE)
configure_file(CTestCustom.cmake.in ${CMAKE_BINARY_DIR}/CTestCustom.cmake @ONLY)
EOF

build="$project/build dir"
cmake -S "$project" -B "$build" -G Ninja >"$E2E_TMP/configure.txt" 2>&1 ||
  { cat "$E2E_TMP/configure.txt"; e2e_fail "the project does not configure"; e2e_finish; }

# reasons: the lines after "Why they did not run:", without the tab.
reasons() { sed -n '/^Why they did not run:$/,/^$/p' "$1" | sed -n 's/^\t//p'; }

(cd "$build" && ctest -j 3 </dev/null >"$E2E_TMP/first.txt" 2>&1)
want='  1 - gtest_skip: no /dev/full; here [1]
  2 - script_skip: tmux is not installed
  3 - silent_skip: (it printed no reason)
  6 - switched_off: disabled'
if [ "$(reasons "$E2E_TMP/first.txt")" = "$want" ]; then
  e2e_pass "each case that did not run is listed with its reason"
else
  e2e_fail "reasons after the summary:"
  sed 's/^/    /' "$E2E_TMP/first.txt"
fi

# A later run in which everything runs must not repeat the earlier list.
(cd "$build" && ctest -R '^(passes|fails)$' </dev/null >"$E2E_TMP/second.txt" 2>&1)
if grep -q 'Why they did not run' "$E2E_TMP/second.txt"; then
  e2e_fail "a run where every case ran still lists reasons:"
  sed 's/^/    /' "$E2E_TMP/second.txt"
else
  e2e_pass "no list when every case ran"
fi
e2e_finish
