#!/usr/bin/env bash
# The files of packaging/dist.sh checked as users get them (root, Debian 12;
# what is missing is installed with apt):
#
#   bash packaging/release-test.sh REFERENCE [DIST]
#
# REFERENCE is a native build of the same commit, DIST the release's folder
# (default dist/). Checks SHA256SUMS and the list of files; the source
# archive against git; the portable archives' contents, their static
# binaries run in an empty root (a fresh mount namespace holding the binary
# and the example folder, the aarch64 one under a static qemu-aarch64 there)
# and on the page cases of tests/same_pages.sh; the Debian source package
# and both binary packages with lintian --pedantic, the amd64 package built
# again from the .dsc elsewhere to the same bytes, installed with its
# autopkgtest (packaging/package-test.sh), the arm64 one run under qemu; the
# RPM with rpmlint, installed into a scratch root with rpm --root, run there
# and its manual page found; the npm packages through a registry of their
# own (packaging/npm/registry-test.sh); the Windows files and manifests; and
# that every channel names the same addresses.
set -euo pipefail
[ $# -ge 1 ] && [ $# -le 2 ] || { sed -n '2,/^$/s/^# \{0,1\}//p' "$0" >&2; exit 2; }
reference=$(realpath "$1")
cd "$(dirname "$0")/.."
root=$PWD
dist=$(realpath "${2:-dist}")
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
fail() { echo "release: FAIL: $*" >&2; exit 1; }
pass() { echo "release: ok: $*"; }

# shellcheck source=.ci/install-missing.sh
source .ci/install-missing.sh
install_missing lintian rpm rpmlint autopkgtest qemu-user qemu-user-static binutils-aarch64-linux-gnu \
  dpkg-dev debhelper cmake ninja-build g++ nlohmann-json3-dev python3 python3-yaml wine wine64 man-db
command -v npm >/dev/null 2>&1 || install_missing nodejs npm

version=$(sed -n 's/^project(quorrin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
debian_version=$(dpkg-parsechangelog -l debian/changelog -S Version)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorrin-release-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

echo "=== the files and SHA256SUMS"
expected=(
  "npm/quorrin-$version.tgz" "npm/quorrin-linux-arm64-$version.tgz" "npm/quorrin-linux-x64-$version.tgz"
  "npm/quorrin-win32-x64-$version.tgz" "quorrin-$version-1.x86_64.rpm" "quorrin-$version-linux-aarch64.tar.gz"
  "quorrin-$version-linux-x86_64.tar.gz" "quorrin-$version-windows-x86_64.msi"
  "quorrin-$version-windows-x86_64.zip" "quorrin-$version.tar.gz" "quorrin_$debian_version.debian.tar.xz"
  "quorrin_$debian_version.dsc" "quorrin_${debian_version}_amd64.deb" "quorrin_${debian_version}_arm64.deb"
  "quorrin_$version.orig.tar.gz")
# The manifests are made where an address is set.
manifests=(manifests/Quorrin.Quorrin.installer.yaml manifests/Quorrin.Quorrin.locale.en-US.yaml
           manifests/Quorrin.Quorrin.yaml manifests/quorrin.json)
[ ! -d "$dist/manifests" ] || expected+=("${manifests[@]}")
listed=$(cd "$dist" && find . -type f ! -name SHA256SUMS -printf '%P\n' | sort)
diff <(printf '%s\n' "${expected[@]}" | sort) <(echo "$listed") >&2 || fail "dist/ does not hold the release's files (< wanted, > there)"
diff <(echo "$listed") <(sed 's/^[0-9a-f]\{64\}  //' "$dist/SHA256SUMS") >&2 || fail "SHA256SUMS does not list every file once, in order"
(cd "$dist" && sha256sum --strict --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the files"
pass "dist/ holds the ${#expected[@]} release files and SHA256SUMS names them all"

echo "=== the source archive"
source_archive=$dist/quorrin-$version.tar.gz
cmp -s "$source_archive" "$dist/quorrin_$version.orig.tar.gz" || fail "the .orig.tar.gz is not the source archive"
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$root" ]; then
  # All but debian/, which the Debian source package carries.
  committed=$(git ls-tree -r --name-only HEAD | grep -v '^debian/' | sed "s|^|quorrin-$version/|" | sort)
  diff <(echo "$committed") <(tar -tzf "$source_archive" | grep -v '/$' | sort) >&2 ||
    fail "the source archive is not the commit's files (< the commit, > the archive)"
  pass "the source archive holds the commit's $(wc -l <<<"$committed") files but debian/"
fi

echo "=== the portable Linux archives"
# in_empty_root OUT FOLDER COMMAND...: COMMAND run with / a fresh tmpfs that
# holds FOLDER (as /example, the working directory) and the files named
# among COMMAND's words as /NAME; OUT.out, OUT.status and OUT.html.
in_empty_root() {
  local out=$1 folder=$2 status=0
  shift 2
  unshare --mount --propagation private --fork bash -c '
    set -e
    empty=$1 folder=$2
    shift 2
    mount -t tmpfs -o mode=0755 quorrin-empty "$empty"
    mkdir "$empty/example"
    cp -p "$folder"/* "$empty/example/"
    words=()
    for word in "$@"; do
      if [ -f "$word" ]; then cp -p "$word" "$empty/"; word=/${word##*/}; fi
      words+=("$word")
    done
    unshare --root="$empty" --wd=/example "${words[@]}" </dev/null >"$empty.out" 2>&1 || echo $? >"$empty.status"
    [ -f "$empty.status" ] || echo 0 >"$empty.status"
    [ ! -f "$empty/example/page.html" ] || cp "$empty/example/page.html" "$empty.html"
    ls -A "$empty" >"$empty.listing"
  ' in-empty-root "$scratch/empty" "$folder" "$@" || status=$?
  [ "$status" = 0 ] || fail "the empty root could not be made (status $status)"
  for part in out status html listing; do [ ! -f "$scratch/empty.$part" ] || mv "$scratch/empty.$part" "$out.$part"; done
}
mkdir "$scratch/empty" "$scratch/native" "$scratch/native/example"
cp -p example/* "$scratch/native/example/"
(cd "$scratch/native/example" && "$reference" -Input "*" -Output page </dev/null >"$scratch/native.out" 2>&1) ||
  fail "the reference failed on the example folder"
mv "$scratch/native/example/page.html" "$scratch/native.html"
qemu_static=$(command -v qemu-aarch64-static)
for pair in x86_64:X86-64 aarch64:AArch64; do
  arch=${pair%%:*} machine=${pair#*:} name=quorrin-$version-linux-${pair%%:*}
  archive=$dist/$name.tar.gz
  diff <(printf '%s\n' "$name/" "$name/LICENSE" "$name/README.md" "$name/quorrin" "$name/quorrin.1" \
           "$name/quorrin.bash-completion") <(tar -tzf "$archive") >&2 || fail "$name.tar.gz holds other files"
  tar -xzf "$archive" -C "$scratch"
  binary=$scratch/$name/quorrin
  for file in quorrin.1 quorrin.bash-completion; do
    cmp -s "$scratch/$name/$file" "packaging/$file" || fail "$name's $file is not packaging/$file"
  done
  cmp -s "$scratch/$name/README.md" README.md && cmp -s "$scratch/$name/LICENSE" LICENSE ||
    fail "$name's README.md or LICENSE is not the tree's"
  headers=$(readelf -lhd "$binary")
  grep -q "Machine: *.*$machine" <<<"$headers" || fail "$name's binary is not for $machine"
  if grep -qE 'INTERP|\(NEEDED\)' <<<"$headers"; then fail "$name's binary needs a loader or libraries"; fi
  if [ "$arch" = x86_64 ]; then
    in_empty_root "$scratch/$arch" "$scratch/native/example" "$binary" -Input "*" -Output page
  else
    in_empty_root "$scratch/$arch" "$scratch/native/example" "$qemu_static" "$binary" -Input "*" -Output page
  fi
  [ "$(cat "$scratch/$arch.status")" = 0 ] || { cat "$scratch/$arch.out"; fail "$name's binary failed in an empty root"; }
  cmp -s "$scratch/$arch.html" "$scratch/native.html" && cmp -s "$scratch/$arch.out" "$scratch/native.out" ||
    fail "$name's binary in an empty root wrote another page or console text than the native build"
  pass "$name: static, for $machine; in a root of nothing but $(tr '\n' ' ' <"$scratch/$arch.listing")it writes the native build's page"
done
printf '#!/bin/sh\nexec qemu-aarch64 %s "$@"\n' "$scratch/quorrin-$version-linux-aarch64/quorrin" >"$scratch/aarch64-quorrin"
chmod +x "$scratch/aarch64-quorrin"
bash tests/same_pages.sh "$reference" "$scratch/quorrin-$version-linux-x86_64/quorrin" "$scratch/aarch64-quorrin" ||
  fail "the portable binaries' pages differ from the native build's"

echo "=== the Debian packages"
debs=("$dist/quorrin_${debian_version}_amd64.deb" "$dist/quorrin_${debian_version}_arm64.deb")
lintian --pedantic -I --fail-on error,warning,info,pedantic --color never \
  "$dist/quorrin_$debian_version.dsc" "${debs[@]}" </dev/null >"$scratch/lintian.log" 2>&1 ||
  { cat "$scratch/lintian.log"; fail "lintian --pedantic finds tags"; }
if grep -vE '^(running with root privileges|N: [0-9]+ hints? overridden|$)' "$scratch/lintian.log"; then
  fail "lintian --pedantic says more than nothing"
fi
pass "lintian --pedantic finds nothing in the source package and the two binary packages"
# Built again from the source package alone, in another folder at another
# time: the same bytes.
mkdir "$scratch/rebuild"
dpkg-source -x "$dist/quorrin_$debian_version.dsc" "$scratch/rebuild/quorrin-$version" >/dev/null
(cd "$scratch/rebuild/quorrin-$version" &&
 DEB_BUILD_OPTIONS="nocheck noautodbgsym" dpkg-buildpackage -us -uc -b -Pnocheck </dev/null >"$scratch/rebuild.log" 2>&1) ||
  { tail -30 "$scratch/rebuild.log"; fail "the source package does not build"; }
cmp "$scratch/rebuild/quorrin_${debian_version}_amd64.deb" "${debs[0]}" ||
  fail "the amd64 package built again from the .dsc differs"
pass "the amd64 package built again from the .dsc in another folder is the same bytes"
arm_deb=${debs[1]}
[ "$(dpkg-deb -f "$arm_deb" Architecture)" = arm64 ] || fail "the arm64 package is for $(dpkg-deb -f "$arm_deb" Architecture)"
depends=$(dpkg-deb -f "$arm_deb" Depends | sed 's/([^)]*)//g; s/[|,]/\n/g; s/ //g')
for lib in libc6 libstdc++6; do grep -qxF "$lib" <<<"$depends" || fail "the arm64 package's Depends lacks $lib"; done
if grep -qE ':|-cross$' <<<"$depends"; then fail "the arm64 package depends on a host or cross package"; fi
dpkg-deb -x "$arm_deb" "$scratch/arm64"
cmp -s <(dpkg-deb -c "$arm_deb" | awk '{ print $1, $6 }') <(dpkg-deb -c "${debs[0]}" | awk '{ print $1, $6 }') ||
  fail "the arm64 package holds other files than the amd64 one"
# The target's libraries from the cross compiler's root alone, as the ARM64
# build's tests take them (cmake/aarch64-linux-gnu.cmake).
printf '#!/bin/sh\nexec qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib %s "$@"\n' \
  "$scratch/arm64/usr/bin/quorrin" >"$scratch/arm64-quorrin"
chmod +x "$scratch/arm64-quorrin"
bash tests/same_pages.sh "$reference" "$scratch/arm64-quorrin" >/dev/null || fail "the arm64 package's pages differ"
pass "the arm64 package: Depends on the target's own libraries, the amd64 package's files, the native build's pages under qemu"
apt_turn bash packaging/package-test.sh "${debs[0]}" "$dist/quorrin_$debian_version.dsc"

echo "=== the RPM"
rpm_file=$dist/quorrin-$version-1.x86_64.rpm
rpmlint -c packaging/rpmlint.toml packaging/quorrin.spec "$rpm_file" </dev/null >"$scratch/rpmlint.log" 2>&1 ||
  { cat "$scratch/rpmlint.log"; fail "rpmlint finds errors"; }
grep -q ' 0 errors, 0 warnings' "$scratch/rpmlint.log" || { cat "$scratch/rpmlint.log"; fail "rpmlint warns"; }
pass "rpmlint finds nothing in the RPM's build recipe and in the RPM"
[ "$(rpm -qp --qf '%{VERSION}-%{RELEASE} %{ARCH} %{LICENSE}' "$rpm_file" 2>/dev/null)" = "$version-1 x86_64 MIT" ] ||
  fail "the RPM is $(rpm -qp --qf '%{VERSION}-%{RELEASE} %{ARCH} %{LICENSE}' "$rpm_file" 2>/dev/null)"
rpm_root=$scratch/rpm-root
mkdir "$rpm_root"
rpm --root "$rpm_root" --initdb 2>/dev/null
# No --nodeps: the package needs nothing of the empty root.
rpm --root "$rpm_root" -i "$rpm_file" 2>&1 | grep -v -e 'use Alien' -e 'assuming you know' >&2 || true
rpm --root "$rpm_root" -q quorrin >/dev/null 2>&1 || fail "rpm --root did not install the RPM"
cmp -s "$rpm_root/usr/bin/quorrin" "$scratch/quorrin-$version-linux-x86_64/quorrin" ||
  fail "the RPM's binary is not the portable archive's"
[ "$(man --manpath="$rpm_root/usr/share/man" -w quorrin 2>/dev/null)" = "$rpm_root/usr/share/man/man1/quorrin.1.gz" ] ||
  fail "man does not find the RPM's manual page in the scratch root"
mkdir -p "$rpm_root/example"
cp -p example/* "$rpm_root/example/"
(unshare --root="$rpm_root" --wd=/example /usr/bin/quorrin -Input "*" -Output page </dev/null >"$scratch/rpm.out" 2>&1) ||
  fail "the RPM's quorrin failed in its root"
cmp -s "$rpm_root/example/page.html" "$scratch/native.html" && cmp -s "$scratch/rpm.out" "$scratch/native.out" ||
  fail "the RPM's quorrin wrote another page than the native build's"
rm -r "$rpm_root/example"
rpm --root "$rpm_root" -e quorrin 2>/dev/null
[ ! -e "$rpm_root/usr/bin/quorrin" ] || fail "rpm -e left /usr/bin/quorrin"
pass "the RPM installs into a scratch root with rpm --root, runs there, its manual page is found, and goes again"

echo "=== the npm packages"
for pair in linux-x64:quorrin-$version-linux-x86_64/quorrin linux-arm64:quorrin-$version-linux-aarch64/quorrin; do
  cmp -s <(tar -xzOf "$dist/npm/quorrin-${pair%%:*}-$version.tgz" package/bin/quorrin) "$scratch/${pair#*:}" ||
    fail "@quorrin/${pair%%:*} does not carry the portable archive's binary"
done
python3 -c 'import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))' \
  "$dist/quorrin-$version-windows-x86_64.zip" "quorrin-$version-windows-x86_64/quorrin.exe" >"$scratch/quorrin.exe"
cmp -s <(tar -xzOf "$dist/npm/quorrin-win32-x64-$version.tgz" package/bin/quorrin.exe) "$scratch/quorrin.exe" ||
  fail "@quorrin/win32-x64 does not carry the ZIP's quorrin.exe"
pass "the platform packages carry the portable archives' binaries and the ZIP's exe"
bash packaging/npm/registry-test.sh "$dist/npm" "$reference"

echo "=== the Windows files"
zip=$dist/quorrin-$version-windows-x86_64.zip
python3 -c 'import sys, zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)' "$zip" || fail "the ZIP is damaged"
[ "$(head -c 8 "$dist/quorrin-$version-windows-x86_64.msi" | od -An -tx1 | tr -d ' ')" = d0cf11e0a1b11ae1 ] ||
  fail "the MSI is no installer database"
if [ -d "$dist/manifests" ]; then
  python3 windows/manifests.py check "$dist/manifests" "$zip" || fail "the manifests do not match the ZIP"
  pass "the ZIP, the MSI, and the manifests of the ZIP"
else
  pass "the ZIP and the MSI (no address set: no manifests)"
fi

echo "=== one setting for the addresses"
mkdir "$scratch/debian"
tar -xJf "$dist/quorrin_$debian_version.debian.tar.xz" -C "$scratch/debian"
homepages=$(
  dpkg-deb -f "${debs[0]}" Homepage
  sed -n 's/^Source: //p' "$scratch/debian/debian/copyright"
  rpm -qp --qf '%{URL}\n' "$rpm_file" 2>/dev/null
  for pack in "$dist"/npm/*.tgz; do tar -xzOf "$pack" package/package.json | python3 -c 'import json, sys; print(json.load(sys.stdin)["homepage"])'; done
  [ ! -d "$dist/manifests" ] || python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["homepage"])' "$dist/manifests/quorrin.json")
[ "$(sort -u <<<"$homepages" | wc -l)" = 1 ] || fail "the channels name different homepages: $(sort -u <<<"$homepages" | tr '\n' ' ')"
homepage=$(head -1 <<<"$homepages")
watched=$(sed -n 's/ @PACKAGE@.*//p' "$scratch/debian/debian/watch")
if [ -d "$dist/manifests" ]; then
  # The folder the manifests download the ZIP from, with its version as the watch file's pattern.
  folder=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["architecture"]["64bit"]["url"])' \
           "$dist/manifests/quorrin.json")
  folder=${folder%/*}
  case ${folder##*/} in "$version" | "v$version") folder=${folder%/*}/@ANY_VERSION@ ;; esac
  [ "$watched" = "$folder/" ] || fail "the watch file looks in $watched, the manifests download from $folder"
else
  case $watched in "${homepage%/}"/*) ;; *) fail "the watch file looks in $watched, outside $homepage" ;; esac
fi
if [ "$homepage" = https://example.org/quorrin ]; then
  pass "every channel names the placeholder homepage $homepage (no QUORRIN_HOMEPAGE was set)"
else
  pass "every channel names the homepage $homepage; the watch file looks in $watched"
fi
echo "release: all checks passed"
