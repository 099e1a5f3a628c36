#!/usr/bin/env bash
# CI stage: the ARM64 build. Installs Debian's aarch64 cross compiler and
# qemu-user, cross-builds the program and the tests, runs the unit and
# end-to-end tests under qemu-aarch64, compares the ARM64 binary's pages with
# the x86-64 build's byte for byte, and builds quorrin_<version>_arm64.deb,
# checks it and runs lintian on it.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive

# shellcheck source=.ci/install-missing.sh
source .ci/install-missing.sh
install_missing g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user googletest nlohmann-json3-dev \
  cmake ninja-build g++ tmux python3 file locales groff-base mandoc bindfs dpkg-dev
# dpkg-shlibdeps reads the package's Depends off the symbols files of the
# target's runtime packages, installed beside the host's as multiarch ones.
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  apt_turn dpkg --add-architecture arm64
fi
install_missing libc6:arm64 libstdc++6:arm64 libgcc-s1:arm64

build=build/arm64
rm -rf "$build"
cmake --preset arm64 </dev/null
cmake --build --preset arm64 </dev/null
machine=$(aarch64-linux-gnu-readelf -h "$build/quorrin" | sed -n 's/^ *Machine: *//p')
echo "quorrin is built for: $machine"
[ "$machine" = AArch64 ] || { echo "the cross build made no ARM64 binary" >&2; exit 1; }

echo "=== ARM64 unit and end-to-end tests under qemu-aarch64"
ctest --test-dir "$build" --output-on-failure -j 8 --timeout 300 --no-tests=error </dev/null

echo "=== ARM64 package"
release=build/arm64-release
rm -rf "$release"
cmake --workflow --preset arm64-release </dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$release/CMakeCache.txt")
deb=$release/quorrin_${version}_arm64.deb
[ -f "$deb" ] || { echo "cpack made no $(basename "$deb")" >&2; exit 1; }
field() { dpkg-deb -f "$deb" "$1"; }
echo "Architecture: $(field Architecture)"
echo "Depends: $(field Depends)"
[ "$(field Architecture)" = arm64 ] || { echo "Architecture is '$(field Architecture)'" >&2; exit 1; }
# Target packages by their own names: no cross package, no architecture qualifier.
depends_names=$(field Depends | sed 's/([^)]*)//g; s/[|,]/\n/g; s/ //g')
for lib in libc6 libstdc++6; do
  grep -qxF "$lib" <<<"$depends_names" || { echo "Depends lacks $lib" >&2; exit 1; }
done
if grep -qE ':|-cross$' <<<"$depends_names"; then
  echo "Depends names a host or cross package" >&2
  exit 1
fi
unpacked=$(mktemp -d "${TMPDIR:-/tmp}/quorrin-arm64-deb.XXXXXX")
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
packaged_machine=$(aarch64-linux-gnu-readelf -h "$unpacked/usr/bin/quorrin" | sed -n 's/^ *Machine: *//p')
[ "$packaged_machine" = AArch64 ] || { echo "the package's binary is for '$packaged_machine'" >&2; exit 1; }
bash packaging/lintian.sh "$deb"

echo "=== ARM64 pages against the x86-64 build's"
reference=build/test/quorrin
if [ ! -x "$reference" ]; then
  cmake --workflow --preset release </dev/null
  reference=build/release/quorrin
fi
# The tested build, and the release build that the package holds, each
# through its tree's launcher.
bash tests/same_pages.sh "$reference" "$build/emulated/quorrin" "$release/emulated/quorrin" </dev/null
