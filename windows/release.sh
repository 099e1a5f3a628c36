#!/usr/bin/env bash
# The Windows release, from a clean build of the preset windows-release:
#
#   bash windows/release.sh [OUT]
#
# leaves in OUT (default build/windows-release/dist; made if missing, other
# files in it left alone) the ZIP, the MSI, SHA256SUMS for both, and
# manifests/ (Scoop and winget, with the ZIP's hash). The same commit gives
# the same bytes (see windows/source-stamp.sh; a tree that is no git checkout
# is given SOURCE_DATE_EPOCH and QUORRIN_COMMIT). The manifests name
# QUORRIN_HOMEPAGE and QUORRIN_DOWNLOAD_URL (environment variables or -D
# settings in QUORRIN_CMAKE_ARGS; the download address defaults to the
# homepage's releases/download/vVERSION); without a homepage they are left
# out, and the release says so. With QUORRIN_SIGN_PKCS12 set (see sign.sh),
# quorrin.exe is signed before it is packed, and the MSI after.
set -euo pipefail
# OUT as the caller means it, before the move to the tree's top.
out=$(realpath -m -- "${1:-$(dirname "$0")/../build/windows-release/dist}")
cd "$(dirname "$0")/.."
# shellcheck source=windows/source-stamp.sh
source windows/source-stamp.sh
echo "windows/release.sh: commit $QUORRIN_COMMIT, dated $(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC')"
build=build/windows-release
rm -rf "$build"
# shellcheck disable=SC2086
cmake --preset windows-release ${QUORRIN_CMAKE_ARGS:-} </dev/null >/dev/null
cmake --build --preset windows-release </dev/null
[ -z "${QUORRIN_SIGN_PKCS12:-}" ] || bash windows/sign.sh "$build/quorrin.exe"
cmake --build --preset windows-release --target zip msi </dev/null
zip=$(ls "$build"/quorrin-*-windows-x86_64.zip)
msi=$(ls "$build"/quorrin-*-windows-x86_64.msi)
[ -z "${QUORRIN_SIGN_PKCS12:-}" ] || bash windows/sign.sh "$msi"

mkdir -p "$out"
rm -rf "$out/manifests"
cp "$zip" "$msi" "$out/"
zip=$out/$(basename "$zip") msi=$out/$(basename "$msi")
(cd "$out" && sha256sum -- "$(basename "$zip")" "$(basename "$msi")" >SHA256SUMS)
if [ -d "$build/windows/manifests" ]; then
  python3 windows/manifests.py fill "$build/windows/manifests" "$zip" "$out/manifests"
  python3 windows/manifests.py check "$out/manifests" "$zip"
  echo "windows/release.sh: the manifests point at $(sed -n 's/^ *"url": "\(.*\)",$/\1/p' "$out/manifests/quorrin.json")"
else
  echo "windows/release.sh: no QUORRIN_HOMEPAGE given, so no address to download the ZIP from: the Scoop and winget manifests are left out" >&2
fi
ls -l "$out" "$out"/manifests 2>/dev/null || true
