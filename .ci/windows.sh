#!/usr/bin/env bash
# CI stage: the Windows build. Installs Debian's mingw-w64 cross compiler and
# Wine, cross-builds quorrin.exe and the tests, runs the unit tests under Wine
# (the console cases again inside a tmux pane, where Wine gives the program a
# real console), the end-to-end cases beside the POSIX build, and makes and
# checks the release: ZIP, MSI, signatures, manifests (windows/release-test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive

# shellcheck source=.ci/install-missing.sh
source .ci/install-missing.sh
install_missing g++-mingw-w64-x86-64 wine wine64 tmux googletest cmake ninja-build g++ nlohmann-json3-dev \
  python3 python3-yaml msitools wixl osslsigncode openssl

# A Wine prefix of this run only; no dialogs for the .NET and HTML runtimes,
# which nothing here needs.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorrin-windows-ci.XXXXXX")
export WINEPREFIX="$scratch/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export TERM="${TERM:-xterm-256color}"
[ "$TERM" = dumb ] && export TERM=xterm-256color
socket="quorrin-windows-ci-$$"
finish() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  timeout 30 wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap finish EXIT
echo "Preparing a Wine prefix"
timeout 300 wineboot -i </dev/null >/dev/null 2>&1 || true
timeout 60 wineserver -w || true

build=build/windows
rm -rf "$build"
cmake --preset windows </dev/null
cmake --build --preset windows </dev/null

# Static: nothing but the system's own DLLs may be needed beside the exe.
imports=$(x86_64-w64-mingw32-objdump -p "$build/quorrin.exe" | sed -n 's/.*DLL Name: //p')
echo "quorrin.exe imports: $(echo $imports)"
if echo "$imports" | grep -viqE '^(kernel32|msvcrt|user32|advapi32|shell32|ws2_32)\.dll$'; then
  echo "quorrin.exe needs a DLL that Windows does not ship" >&2
  exit 1
fi
# The manifest is in: long paths, the Windows versions it knows, UTF-8 as the
# code page of any narrow call.
for setting in '<longPathAware[^>]*>true<' '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"' \
               '<activeCodePage[^>]*>UTF-8<'; do
  grep -aq "$setting" "$build/quorrin.exe" || { echo "quorrin.exe has no manifest with $setting" >&2; exit 1; }
done

echo "=== Windows unit tests under Wine"
# Now and then Wine fails to start a process at all under load (no output,
# no status of the program's own); a case gets a second run for that, and a
# real failure fails both.
ctest --test-dir "$build" --output-on-failure -j 8 --timeout 300 --repeat until-pass:2 </dev/null

echo "=== Windows console cases in a real console (tmux pane)"
rm -f "$scratch/console.rc"
tmux -L "$socket" new-session -d -x 100 -y 30 \
  "wine $build/tests/quorrin_tests.exe --gtest_filter='TerminalWindowsConsole.*' >$scratch/console.out 2>&1; echo \$? >$scratch/console.rc"
for _ in $(seq 1 600); do
  [ -s "$scratch/console.rc" ] && break
  sleep 0.2
done
cat "$scratch/console.out" 2>/dev/null || true
if [ "$(cat "$scratch/console.rc" 2>/dev/null)" != 0 ] || grep -q 'SKIPPED' "$scratch/console.out" ||
   ! grep -q 'PASSED' "$scratch/console.out"; then
  echo "the console cases failed, or found no console" >&2
  exit 1
fi
tmux -L "$socket" kill-server 2>/dev/null || true

echo "=== Windows end-to-end cases under Wine"
posix_binary=build/test/quorrin
if [ ! -x "$posix_binary" ]; then
  cmake --workflow --preset release </dev/null
  posix_binary=build/release/quorrin
fi
bash windows/e2e.sh "$build/quorrin.exe" "$posix_binary" </dev/null

echo "=== Windows release: ZIP, MSI, signatures, manifests; the MSI under Wine"
bash windows/release-test.sh "$posix_binary" </dev/null
