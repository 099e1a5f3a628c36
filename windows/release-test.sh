#!/usr/bin/env bash
# The Windows release as it is shipped, checked end to end (CI runs this from
# .ci/windows.sh; Wine, msitools, osslsigncode, python3-yaml installed):
#
#   bash windows/release-test.sh POSIX_BINARY
#
# Makes the release with windows/release.sh three times: twice unsigned and
# without addresses, here and in a copy of the tree elsewhere that is no git
# checkout, which must give the same bytes; and once signed by a throwaway
# certificate made here, with addresses, which is checked as shipped: the
# signatures verify, and fail on a changed byte; the exe under them is the
# unsigned one, with no link time, the version in its resource and in the
# MSI's file table, and a 256-pixel icon; the ZIP holds the exe, README.txt
# and LICENSE.txt with CR LF; SHA256SUMS; the manifests; and the MSI under
# Wine (windows/msi-test.sh).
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
# release LOG OUT [-u VARIABLE...] [VARIABLE=VALUE...]: windows/release.sh
# into OUT, its output in LOG; the addresses left unset unless given.
release() {
  local log=$1 out=$2
  shift 2
  env -u QUORRIN_HOMEPAGE -u QUORRIN_DOWNLOAD_URL -u QUORRIN_CMAKE_ARGS "$@" bash windows/release.sh "$out" \
    </dev/null >"$log" 2>&1 || { cat "$log"; fail "windows/release.sh into $(basename "$out") failed"; }
}

# --- The same commit, the same bytes, wherever it is built.
# shellcheck source=windows/source-stamp.sh
source windows/source-stamp.sh
first=$scratch/first second=$scratch/second
release "$scratch/first.log" "$first"
grep -q 'no QUORRIN_HOMEPAGE given.*manifests are left out' "$scratch/first.log" ||
  fail "a release without a homepage does not say that it makes no manifests: $(cat "$scratch/first.log")"
[ ! -e "$first/manifests" ] || fail "a release without a homepage made manifests: $(ls "$first/manifests")"
pass "without a homepage the release says so and makes no manifests"

# A copy of the tree as it is, in another place, with no .git: it takes the
# stamp from the environment, and refuses to go without it.
copy=$scratch/tree
mkdir "$copy"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [ ! -e "$file" ] || printf '%s\0' "$file"; done |
  tar --null -T - -cf - | tar -xf - -C "$copy"
if (cd "$copy" && env -u SOURCE_DATE_EPOCH -u QUORRIN_COMMIT bash windows/release.sh "$second") \
     </dev/null >"$scratch/unstamped.log" 2>&1; then
  fail "a tree that is no git checkout made a release without SOURCE_DATE_EPOCH and QUORRIN_COMMIT"
fi
grep -q 'set SOURCE_DATE_EPOCH and QUORRIN_COMMIT' "$scratch/unstamped.log" ||
  fail "an unstamped release fails without saying why: $(cat "$scratch/unstamped.log")"
sleep 1  # a time of the machine that got in would differ now
(cd "$copy" && release "$scratch/second.log" "$second")
diff -r "$first" "$second" >/dev/null || fail "two releases of $QUORRIN_COMMIT differ: $(diff -r "$first" "$second" | head -5)"
pass "two releases of one commit, in two trees, give the same ZIP, MSI and SHA256SUMS"

# The dates are the commit's, the codes the version's and the commit's.
when=$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M')
zip_dates=$(python3 -c 'import sys, zipfile
print("\n".join(sorted({"%04d-%02d-%02d %02d:%02d" % e.date_time[:5] for e in zipfile.ZipFile(sys.argv[1]).infolist()})))' \
  "$first/$name.zip")
[ "$zip_dates" = "$when" ] || fail "the ZIP's entries are dated $zip_dates, the commit $when"
[ "$(TZ=UTC msiinfo suminfo "$first/$name.msi" | sed -n 's/^Created: //p')" = \
  "$(TZ=UTC date -d "@$SOURCE_DATE_EPOCH" '+%a %b %e %H:%M:%S %Y')" ] ||
  fail "the MSI is dated $(msiinfo suminfo "$first/$name.msi" | sed -n 's/^Created: //p'), the commit $when"
codes=$(python3 windows/msi-stamp.py codes "{$(sed -n 's/.*UpgradeCode="\([^"]*\)".*/\1/p' windows/quorrin.wxs)}" \
  "$version" "$QUORRIN_COMMIT")
[ "$(msiinfo export "$first/$name.msi" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductCode" { print $2 }')" = \
  "${codes%$'\n'*}" ] || fail "the MSI's product code is not the one of $version and $QUORRIN_COMMIT"
[ "$(msiinfo suminfo "$first/$name.msi" | sed -n 's/^Revision number (UUID): //p')" = "${codes#*$'\n'}" ] ||
  fail "the MSI's package code is not the one of $version and $QUORRIN_COMMIT"
pass "the ZIP and the MSI are dated $when UTC, the commit's time; the MSI's codes are its version's and commit's"

# --- Signed, with a key that has no password, as sign.sh promises, and with
# the addresses the manifests name.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$scratch/key.pem" -out "$scratch/cert.pem" -days 2 \
  -subj "/CN=Quorrin throwaway signing certificate" -addext "keyUsage=critical,digitalSignature" \
  -addext "extendedKeyUsage=codeSigning" 2>/dev/null
openssl pkcs12 -export -inkey "$scratch/key.pem" -in "$scratch/cert.pem" -out "$scratch/sign.pfx" -passout pass:
dist=$scratch/signed
release "$scratch/signed.log" "$dist" -u QUORRIN_SIGN_PASSWORD QUORRIN_SIGN_PKCS12="$scratch/sign.pfx" \
  QUORRIN_HOMEPAGE=https://quorrin.test
zip=$dist/$name.zip msi=$dist/$name.msi
[ -f "$zip" ] && [ -f "$msi" ] || fail "no $name.zip and $name.msi in $dist"

# The ZIP: one folder, three files.
listing=$(python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip")
[ "$listing" = "$(printf '%s\n' "$name/LICENSE.txt" "$name/README.txt" "$name/quorrin.exe")" ] ||
  fail "the ZIP holds: $listing"
mkdir "$scratch/unpacked" "$scratch/unsigned"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$scratch/unpacked"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$first/$name.zip" \
  "$scratch/unsigned"
unpacked=$scratch/unpacked/$name
for text in README.txt LICENSE.txt; do
  [ "$(grep -c -v $'\r$' "$unpacked/$text")" = 0 ] || fail "$text has a line without CR LF"
done
cmp -s <(sed 's/$/\r/' LICENSE) "$unpacked/LICENSE.txt" || fail "LICENSE.txt is not LICENSE with CR LF"
pass "the ZIP holds $name/ with quorrin.exe, README.txt and LICENSE.txt (CR LF)"

# Signed, verified, and the unsigned release's bytes underneath.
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
pass "quorrin.exe and the MSI are signed with a key that has no password; the signatures verify and fail on a changed byte"
# A key with a password signs too, given the password, and not without it.
openssl pkcs12 -export -inkey "$scratch/key.pem" -in "$scratch/cert.pem" -out "$scratch/locked.pfx" \
  -passout pass:"throwaway $$"
cp "$scratch/unsigned/$name/quorrin.exe" "$scratch/locked.exe"
if QUORRIN_SIGN_PKCS12="$scratch/locked.pfx" bash windows/sign.sh "$scratch/locked.exe" >/dev/null 2>&1; then
  fail "sign.sh signed with a locked key and no password"
fi
QUORRIN_SIGN_PKCS12="$scratch/locked.pfx" QUORRIN_SIGN_PASSWORD="throwaway $$" \
  bash windows/sign.sh "$scratch/locked.exe" >/dev/null
osslsigncode verify -CAfile "$scratch/cert.pem" -in "$scratch/locked.exe" >/dev/null 2>&1 ||
  fail "the signature made with a password does not verify"
pass "sign.sh signs with a key that has a password, given the password"
osslsigncode remove-signature -in "$exe" -out "$scratch/unsigned.exe" >/dev/null
cmp "$scratch/unsigned.exe" "$scratch/unsigned/$name/quorrin.exe" ||
  fail "the signed release's quorrin.exe is not the unsigned one's"
# TimeDateStamp: four bytes, eight past the offset that the DOS header keeps at 0x3C.
stamp=$(python3 -c 'import struct, sys; d = open(sys.argv[1], "rb").read()
print(struct.unpack_from("<I", d, struct.unpack_from("<I", d, 0x3C)[0] + 8)[0])' "$scratch/unsigned.exe")
[ "$stamp" = 0 ] || fail "quorrin.exe carries a link time: $stamp"
pass "the signed quorrin.exe is the unsigned one underneath, with no link time in it"

# The version the shipped exe shows in its Properties, as windres reads it
# back, and the one the MSI's file table gives it.
resources=$(x86_64-w64-mingw32-windres -i "$scratch/unsigned.exe" -O rc)
for line in "FILEVERSION ${version//./, }, 0" "PRODUCTVERSION ${version//./, }, 0" \
            "VALUE \"FileVersion\", \"$version\"" "VALUE \"ProductVersion\", \"$version\"" \
            "VALUE \"OriginalFilename\", \"quorrin.exe\""; do
  grep -qxF "$line" <<<"$(sed 's/^ *//' <<<"$resources")" || fail "the shipped quorrin.exe's resources lack: $line"
done
in_table=$(msiinfo export "$msi" File | tr -d '\r' | awk -F'\t' '$1 == "quorrin.exe" { print $5 }')
[ "$in_table" = "$version.0" ] || fail "the MSI's file table gives quorrin.exe the version '$in_table'"
pass "the shipped quorrin.exe's version resource and the MSI's file table name version $version"
# The icon: the group lists a 256-pixel image (0 in its byte for the size),
# and that image is a 256 by 256 PNG.
x86_64-w64-mingw32-windres -i "$scratch/unsigned.exe" -O res -o "$scratch/quorrin.res"
python3 - "$scratch/quorrin.res" <<'EOF' || fail "quorrin.exe's icon has no 256-pixel image"
import struct, sys
data, at, resources = open(sys.argv[1], "rb").read(), 0, {}
while at < len(data):
    size, header = struct.unpack_from("<II", data, at)
    kind, name = struct.unpack_from("<H", data, at + 10)[0], struct.unpack_from("<H", data, at + 14)[0]
    resources[kind, name] = data[at + header:at + header + size]
    at = (at + header + size + 3) & ~3
group = next(value for (kind, _), value in resources.items() if kind == 14)
entries = [struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i) for i in range(struct.unpack_from("<H", group, 4)[0])]
large = [entry[7] for entry in entries if entry[0] == 0 and entry[1] == 0]
image = resources[3, large[0]] if large else b""
sys.exit(not (image[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", image[16:24]) == (256, 256)))
EOF
pass "quorrin.exe's icon has a 256 by 256 image"

(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
[ "$(awk '{ print $2 }' "$dist/SHA256SUMS" | sort | tr '\n' ' ')" = "$name.msi $name.zip " ] ||
  fail "SHA256SUMS lists: $(cat "$dist/SHA256SUMS")"
pass "SHA256SUMS holds the ZIP and the MSI"

python3 windows/manifests.py check "$dist/manifests" "$zip" || fail "the manifests are not sound"
grep -q "https://quorrin.test/releases/download/v$version/$name.zip" "$dist/manifests/quorrin.json" ||
  fail "the Scoop manifest does not name the ZIP at the homepage's releases"
cp -r "$dist/manifests" "$scratch/wrong"
sed -i -E 's/("hash": "|InstallerSha256: ")[0-9A-Fa-f]{64}/\1'"$(printf '0%.0s' {1..64})"'/' "$scratch/wrong/"*
if python3 windows/manifests.py check "$scratch/wrong" "$zip" 2>/dev/null; then
  fail "manifests.py takes a wrong hash"
fi
for stand_in in example.org www.example.com quorrin.invalid; do
  rm -rf "$scratch/wrong" && cp -r "$dist/manifests" "$scratch/wrong"
  sed -i "s|https://quorrin.test|https://$stand_in|" "$scratch/wrong/"*
  if python3 windows/manifests.py check "$scratch/wrong" "$zip" 2>/dev/null; then
    fail "manifests.py takes an address on $stand_in"
  fi
done
pass "the Scoop and winget manifests are well-formed, name the ZIP's version and hash, and no stand-in address"

bash windows/msi-test.sh "$msi" "$version" "$posix"
