#!/usr/bin/env bash
# The Windows release, from a clean build of the preset windows-release:
#
#   bash windows/release.sh
#
# leaves in build/windows-release/dist/ the ZIP, the MSI, SHA256SUMS for both,
# and manifests/ (Scoop and winget, with the ZIP's hash). With
# QUORRIN_SIGN_PKCS12 set (see sign.sh), quorrin.exe is signed before it is
# packed, and the MSI after. -DQUORRIN_HOMEPAGE=... and
# -DQUORRIN_DOWNLOAD_URL=... in QUORRIN_CMAKE_ARGS say where the manifests
# point.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/windows-release
rm -rf "$build"
# shellcheck disable=SC2086
cmake --preset windows-release ${QUORRIN_CMAKE_ARGS:-} </dev/null >/dev/null
cmake --build --preset windows-release </dev/null
[ -z "${QUORRIN_SIGN_PKCS12:-}" ] || bash windows/sign.sh "$build/quorrin.exe"
(cd "$build" && cpack -G ZIP </dev/null >/dev/null)
cmake --build --preset windows-release --target msi </dev/null
msi=$(ls "$build"/quorrin-*-windows-x86_64.msi)
[ -z "${QUORRIN_SIGN_PKCS12:-}" ] || bash windows/sign.sh "$msi"

dist=$build/dist
mkdir "$dist"
cp "$build"/quorrin-*-windows-x86_64.zip "$msi" "$dist/"
(cd "$dist" && sha256sum -- *.zip *.msi >SHA256SUMS)
zip=$(ls "$dist"/quorrin-*-windows-x86_64.zip)
python3 windows/manifests.py fill "$build/windows/manifests" "$zip" "$dist/manifests"
python3 windows/manifests.py check "$dist/manifests" "$zip"
ls -l "$dist" "$dist/manifests"
