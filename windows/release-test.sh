#!/usr/bin/env bash
# The Windows release as it is shipped, checked end to end (CI runs this from
# .ci/windows.sh; Wine, msitools, osslsigncode, python3-yaml installed):
#
#   bash windows/release-test.sh POSIX_BINARY
#
# Builds quorrin.exe once more in a tree of its own, makes the release with
# windows/release.sh signed by a throwaway certificate made here, and then
# checks: the exe's bytes are the other build's (once the signature is taken
# off again) with no link time in them and the version in their resource; the
# signatures verify, and fail on a changed byte; the ZIP holds the exe,
# README.txt and LICENSE.txt with CR LF; SHA256SUMS; the manifests; and the
# MSI under Wine (windows/msi-test.sh).
set -euo pipefail
[ $# -eq 1 ] || { sed -n '2,/^$/s/^# \{0,1\}//p' "$0" >&2; exit 2; }
posix=$(realpath "$1")
cd "$(dirname "$0")/.."
fail() { echo "release-test: $*" >&2; exit 1; }
pass() { echo "ok: $*"; }
version=$(sed -n 's/^project(quorrin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=quorrin-$version-windows-x86_64
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorrin-release-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

again=build/windows-reproduce
rm -rf "$again"
cmake --preset windows-release -B "$again" </dev/null >/dev/null
cmake --build "$again" --target quorrin </dev/null >/dev/null

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$scratch/key.pem" -out "$scratch/cert.pem" -days 2 \
  -subj "/CN=Quorrin throwaway signing certificate" -addext "keyUsage=critical,digitalSignature" \
  -addext "extendedKeyUsage=codeSigning" 2>/dev/null
export QUORRIN_SIGN_PASSWORD="throwaway $$"
openssl pkcs12 -export -inkey "$scratch/key.pem" -in "$scratch/cert.pem" -out "$scratch/sign.pfx" \
  -passout env:QUORRIN_SIGN_PASSWORD
QUORRIN_SIGN_PKCS12="$scratch/sign.pfx" bash windows/release.sh </dev/null >"$scratch/release.log" 2>&1 ||
  { cat "$scratch/release.log"; fail "windows/release.sh failed"; }
dist=build/windows-release/dist
zip=$dist/$name.zip msi=$dist/$name.msi
[ -f "$zip" ] && [ -f "$msi" ] || fail "no $name.zip and $name.msi in $dist"

# The ZIP: one folder, three files.
listing=$(python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip")
[ "$listing" = "$(printf '%s\n' "$name/LICENSE.txt" "$name/README.txt" "$name/quorrin.exe")" ] ||
  fail "the ZIP holds: $listing"
mkdir "$scratch/unpacked"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$scratch/unpacked"
unpacked=$scratch/unpacked/$name
for text in README.txt LICENSE.txt; do
  [ "$(grep -c -v $'\r$' "$unpacked/$text")" = 0 ] || fail "$text has a line without CR LF"
done
cmp -s <(sed 's/$/\r/' LICENSE) "$unpacked/LICENSE.txt" || fail "LICENSE.txt is not LICENSE with CR LF"
pass "the ZIP holds $name/ with quorrin.exe, README.txt and LICENSE.txt (CR LF)"

# Signed, verified, and the same bytes as the other build underneath.
exe=$unpacked/quorrin.exe
for file in "$exe" "$msi"; do
  osslsigncode verify -CAfile "$scratch/cert.pem" -in "$file" >"$scratch/verify.log" 2>&1 ||
    { cat "$scratch/verify.log"; fail "the signature of $(basename "$file") does not verify"; }
  cp "$file" "$scratch/changed"
  printf 'X' | dd of="$scratch/changed" bs=1 seek=4096 conv=notrunc status=none
  if osslsigncode verify -CAfile "$scratch/cert.pem" -in "$scratch/changed" >/dev/null 2>&1; then
    fail "a changed byte in $(basename "$file") still verifies"
  fi
done
pass "quorrin.exe and the MSI are signed; the signatures verify and fail on a changed byte"
osslsigncode remove-signature -in "$exe" -out "$scratch/unsigned.exe" >/dev/null
cmp "$scratch/unsigned.exe" "$again/quorrin.exe" || fail "two builds of quorrin.exe differ"
# TimeDateStamp: four bytes, eight past the offset that the DOS header keeps at 0x3C.
stamp=$(python3 -c 'import struct, sys; d = open(sys.argv[1], "rb").read()
print(struct.unpack_from("<I", d, struct.unpack_from("<I", d, 0x3C)[0] + 8)[0])' "$again/quorrin.exe")
[ "$stamp" = 0 ] || fail "quorrin.exe carries a link time: $stamp"
pass "two builds give the same quorrin.exe, with no link time in it"
# The version the shipped exe shows in its Properties, as windres reads it back.
resources=$(x86_64-w64-mingw32-windres -i "$scratch/unsigned.exe" -O rc)
for line in "FILEVERSION ${version//./, }, 0" "PRODUCTVERSION ${version//./, }, 0" \
            "VALUE \"FileVersion\", \"$version\"" "VALUE \"ProductVersion\", \"$version\"" \
            "VALUE \"OriginalFilename\", \"quorrin.exe\""; do
  grep -qxF "$line" <<<"$(sed 's/^ *//' <<<"$resources")" || fail "the shipped quorrin.exe's resources lack: $line"
done
pass "the shipped quorrin.exe's version resource names version $version"

(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
[ "$(awk '{ print $2 }' "$dist/SHA256SUMS" | sort | tr '\n' ' ')" = "$name.msi $name.zip " ] ||
  fail "SHA256SUMS lists: $(cat "$dist/SHA256SUMS")"
pass "SHA256SUMS holds the ZIP and the MSI"

python3 windows/manifests.py check "$dist/manifests" "$zip" || fail "the manifests are not sound"
cp -r "$dist/manifests" "$scratch/wrong"
sed -i -E 's/("hash": "|InstallerSha256: ")[0-9A-Fa-f]{64}/\1'"$(printf '0%.0s' {1..64})"'/' "$scratch/wrong/"*
if python3 windows/manifests.py check "$scratch/wrong" "$zip" 2>/dev/null; then
  fail "manifests.py takes a wrong hash"
fi
pass "the Scoop and winget manifests are well-formed and name the ZIP's version and hash"

bash windows/msi-test.sh "$msi" "$version" "$posix"
