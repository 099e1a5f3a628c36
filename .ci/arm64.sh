#!/usr/bin/env bash
# CI stage: the ARM64 build. Installs Debian's aarch64 cross compiler and
# qemu-user, cross-builds the program and the tests, runs the unit and
# end-to-end tests under qemu-aarch64, and compares the pages of the tested
# and the release ARM64 binaries with the x86-64 build's byte for byte. The
# arm64 Debian package and the static aarch64 archive are the release's
# (.ci/release.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive

# shellcheck source=.ci/install-missing.sh
source .ci/install-missing.sh
install_missing g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user googletest nlohmann-json3-dev \
  cmake ninja-build g++ tmux python3 file locales groff-base mandoc bindfs

build=build/arm64
rm -rf "$build"
cmake --preset arm64 </dev/null
cmake --build --preset arm64 </dev/null
machine=$(aarch64-linux-gnu-readelf -h "$build/quorrin" | sed -n 's/^ *Machine: *//p')
echo "quorrin is built for: $machine"
[ "$machine" = AArch64 ] || { echo "the cross build made no ARM64 binary" >&2; exit 1; }

echo "=== ARM64 unit and end-to-end tests under qemu-aarch64"
ctest --test-dir "$build" --output-on-failure -j 8 --timeout 300 --no-tests=error </dev/null

echo "=== ARM64 release build"
release=build/arm64-release
rm -rf "$release"
cmake --workflow --preset arm64-release </dev/null

echo "=== ARM64 pages against the x86-64 build's"
reference=build/test/quorrin
if [ ! -x "$reference" ]; then
  cmake --workflow --preset release </dev/null
  reference=build/release/quorrin
fi
# The tested build and the release build, each through its tree's launcher.
bash tests/same_pages.sh "$reference" "$build/emulated/quorrin" "$release/emulated/quorrin" </dev/null
