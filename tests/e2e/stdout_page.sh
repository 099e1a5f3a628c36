#!/usr/bin/env bash
# --stdout: the page on standard output byte for byte as -Output writes it,
# every console line on standard error, no prompt and no file touched; a
# pipe closed early ("head -c 1") ends the run with "Unable to write
# standard output: " and status 1 instead of a silent death by SIGPIPE;
# standard output's own file is never embedded, a closed one takes no page,
# and a report through a link to it takes that file's place.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_require head cmp python3

mkdir "$E2E_TMP/in" && cd "$E2E_TMP/in" || exit 1
printf 'abc' >"My Photo.PNG"
printf '<svg/>' >logo.svg
fail() { echo "FAIL: $*"; E2E_FAILURES=$((E2E_FAILURES + 1)); }

# Everything written lies outside the folder, so nothing written is embedded.
"$QUORRIN" -Input '*' -Output ../file -JS -Hex --mime=standard </dev/null >/dev/null 2>&1 || fail "the file run failed"
"$QUORRIN" -Input '*' --stdout -JS -Hex --mime=standard </dev/null >../out.html 2>../err.txt
status=$?
[ "$status" = 0 ] || fail "status $status"
cmp -s ../out.html ../file.html || fail "the page on standard output differs from the file"
grep -qx 'Processed logo.svg' ../err.txt || fail "no report line on standard error"
grep -qx '   Page to standard output' ../err.txt || fail "no echo line"
grep -q 'Quorrin    Version' ../out.html && fail "console text on standard output"

# An existing page of the -Output name is neither asked about nor touched.
printf 'old' >page.html
"$QUORRIN" -Input '*.PNG' -Output page --stdout </dev/null >../out2.html 2>../err2.txt || fail "with -Output: status $?"
[ "$(cat page.html)" = old ] || fail "page.html was touched"
grep -q 'replace?' ../err2.txt && fail "a prompt was shown"
grep -q 'data:image/png;base64,YWJj' ../out2.html || fail "the page is not on standard output"

# Big enough that the pipe's buffer cannot take it all before head is gone.
head -c 3000000 /dev/zero >big.bin
"$QUORRIN" -Input big.bin --stdout </dev/null 2>../err3.txt | head -c 1 >/dev/null
status=${PIPESTATUS[0]}
[ "$status" = 1 ] || fail "closed pipe: status $status, not 1"
grep -q '^Unable to write standard output: ' ../err3.txt || fail "closed pipe: no message: $(tail -n 2 ../err3.txt)"

# The file standard output is, in the folder and matched by the mask, is
# never embedded: the page is that of the other files.
rm -f big.bin page.html
"$QUORRIN" -Input '*' -Output ../all -R </dev/null >/dev/null 2>&1 || fail "the file run of every file failed"
"$QUORRIN" -Input '*' --stdout </dev/null >page.html 2>../err4.txt || fail "into the folder: status $?"
cmp -s page.html ../all.html || fail "standard output's own file was embedded: $(grep -c jsFilePagehtml page.html)"
rm -f page.html

# A closed standard output takes no page and says so where it can; with
# standard error closed the page is the only stream and comes whole.
"$QUORRIN" -Input '*' --stdout </dev/null >&- 2>../err5.txt
status=$?
[ "$status" = 1 ] || fail "closed standard output: status $status"
grep -qx 'Unable to write standard output: Bad file descriptor' ../err5.txt ||
  fail "closed standard output: $(tail -n 1 ../err5.txt)"
"$QUORRIN" -Input '*' --stdout </dev/null >../out6.html 2>&-
status=$?
[ "$status" = 0 ] || fail "closed standard error: status $status"
cmp -s ../out6.html ../all.html || fail "closed standard error: the page differs"

# A report through a link of one's own to /proc/self/fd/1 with standard
# output in a file: the report takes that file's place, the link stays.
ln -s /proc/self/fd/1 ../mine
"$QUORRIN" -Input '*' -Output ../p -R --report=../mine </dev/null >../run.log 2>&1 || fail "report to the link: status $?"
[ -L ../mine ] || fail "the link to /proc/self/fd/1 is gone"
python3 -c 'import json,sys; json.load(open(sys.argv[1]))' ../run.log 2>/dev/null || fail "run.log holds no report"

[ "$E2E_FAILURES" = 0 ] && echo "PASS: the page on standard output"
[ "$E2E_FAILURES" = 0 ]
