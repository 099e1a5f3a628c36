#!/usr/bin/env bash
# The whole release of the commit checked out, as root on Debian 12 or later
# (what is missing is installed with apt):
#
#   bash packaging/dist.sh
#
# leaves every release file in dist/, with one SHA256SUMS over all of them:
#   quorrin-VERSION.tar.gz                   the source archive, made from git
#                                            (all but debian/); every other file
#                                            is built from it
#   quorrin-VERSION-linux-x86_64.tar.gz      the portable Linux archives: the
#   quorrin-VERSION-linux-aarch64.tar.gz     static binary, its manual page, the
#                                            bash completion, README.md, LICENSE
#   quorrin_VERSION-1_amd64.deb              the Debian packages, and the source
#   quorrin_VERSION-1_arm64.deb              package they are built from (its
#   quorrin_VERSION-1.dsc                    .orig.tar.gz is the source archive)
#   quorrin_VERSION-1.debian.tar.xz
#   quorrin_VERSION.orig.tar.gz
#   quorrin-VERSION-1.x86_64.rpm             the RPM, with the static binary
#   npm/*.tgz                                the npm packages as npm pack makes them
#   quorrin-VERSION-windows-x86_64.zip       the Windows release (windows/release.sh)
#   quorrin-VERSION-windows-x86_64.msi       and, where an address is set, its
#   manifests/                               Scoop and winget manifests
#
# The same commit gives the same files, whichever clone it is made in
# (packaging/reproduce.sh compares two). The addresses that the release names
# (the Debian package's homepage, copyright and watch file, the RPM, the npm
# packages, the manifests) come from QUORRIN_HOMEPAGE and QUORRIN_DOWNLOAD_URL,
# the folder that holds this version's files (by default the homepage's
# releases/download/vVERSION); without a homepage the files name a placeholder
# and the release says so. Signing the Windows files: see windows/sign.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 TZ=UTC
umask 022
say() { echo "dist: $*"; }
fail() { echo "dist: $*" >&2; exit 1; }

[ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$root" ] || fail "not a git checkout: the release is made from git"
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
  say "the checkout has changes that are not committed: the release is made of the commit alone"

# shellcheck source=.ci/install-missing.sh
source .ci/install-missing.sh
# The build's tools, the ARM64 cross compiler, Debian's and the RPM's package
# tools, and what the Windows release needs (windows/release.sh).
install_missing git cmake ninja-build g++ nlohmann-json3-dev python3 file gzip xz-utils \
  g++-aarch64-linux-gnu binutils-aarch64-linux-gnu dpkg-dev debhelper rpm \
  g++-mingw-w64-x86-64 msitools wixl python3-yaml
# dpkg-shlibdeps reads the arm64 package's Depends off the target's runtime
# packages, installed beside the host's as multiarch ones.
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  apt_turn dpkg --add-architecture arm64
  apt_turn apt-get -o DPkg::Lock::Timeout=600 update -qq </dev/null
fi
install_missing libc6:arm64 libstdc++6:arm64 libgcc-s1:arm64
command -v npm >/dev/null 2>&1 || install_missing nodejs npm

version=$(sed -n 's/^project(quorrin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt's project()"
debian_version=$(dpkg-parsechangelog -l debian/changelog -S Version)
[ "${debian_version%-*}" = "$version" ] ||
  fail "debian/changelog's latest entry is $debian_version, the project's version $version"
grep -qx "Version: *$version" packaging/quorrin.spec || fail "packaging/quorrin.spec is not of version $version"
# The commit's time dates the archives and the Windows files, the commit
# names the MSI's codes.
export SOURCE_DATE_EPOCH QUORRIN_COMMIT
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
QUORRIN_COMMIT=$(git rev-parse HEAD)

placeholder=https://example.org/quorrin
homepage=${QUORRIN_HOMEPAGE:-$placeholder}
download=${QUORRIN_DOWNLOAD_URL:-$homepage/releases/download/v$version}
download=${download%/}
unset_note="QUORRIN_HOMEPAGE is not set: the Debian package, the RPM and the npm packages name the placeholder $placeholder, and the Windows release leaves its manifests out; set it (and QUORRIN_DOWNLOAD_URL, where this version's files are not in its releases/download/v$version) for a release to publish"
if [ -n "${QUORRIN_HOMEPAGE:-}" ]; then
  say "quorrin $version, commit $QUORRIN_COMMIT; home $homepage, files in $download"
else
  say "quorrin $version, commit $QUORRIN_COMMIT"
  say "$unset_note"
fi

dist=$root/dist
rm -rf "$dist"
mkdir -p "$dist/npm"
work=$(mktemp -d "${TMPDIR:-/tmp}/quorrin-dist.XXXXXX")
trap 'rm -rf "$work"' EXIT

say "the source archive"
source_archive=$dist/quorrin-$version.tar.gz
git -c tar.umask=0022 archive --format=tar --prefix="quorrin-$version/" HEAD | gzip -9n >"$source_archive"
mkdir "$work/src"
tar -xzf "$source_archive" -C "$work/src"
tree=$work/src/quorrin-$version

# pack ARCHIVE FOLDER: a tar.gz of FOLDER (under its parent) whose bytes
# depend on its files alone.
pack() {
  tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner --format=gnu \
    -C "$(dirname "$2")" -cf - "$(basename "$2")" | gzip -9n >"$1"
}

say "the portable Linux archives"
for preset in portable arm64-portable; do
  (cd "$tree" && cmake --workflow --preset "$preset" </dev/null >"$work/$preset.log" 2>&1) ||
    { cat "$work/$preset.log"; fail "the $preset build failed"; }
done
for pair in x86_64:portable aarch64:arm64-portable; do
  folder=$work/linux-${pair%%:*}/quorrin-$version-linux-${pair%%:*}
  mkdir -p "$folder"
  install -m 0755 "$tree/build/${pair#*:}/quorrin" "$folder/quorrin"
  install -m 0644 "$tree/packaging/quorrin.1" "$tree/packaging/quorrin.bash-completion" \
    "$tree/README.md" "$tree/LICENSE" "$folder/"
  pack "$dist/quorrin-$version-linux-${pair%%:*}.tar.gz" "$folder"
done

say "the Debian source package and the packages for amd64 and arm64"
mkdir "$work/debian"
cp "$source_archive" "$work/debian/quorrin_$version.orig.tar.gz"
tar -xzf "$source_archive" -C "$work/debian"
debian_tree=$work/debian/quorrin-$version
# debian/ is left out of the source archive (.gitattributes): the source
# package's own part, from the same commit.
git -c tar.umask=0022 archive --format=tar --prefix=debian/ HEAD:debian | tar -xf - -C "$debian_tree"
# This release's addresses. The watch file looks for the versions in the
# folder above this version's, or in this version's folder where the
# version is not in its name.
sed -i "s|^Homepage: .*|Homepage: $homepage|" "$debian_tree/debian/control"
sed -i "s|^Source: .*|Source: $homepage|" "$debian_tree/debian/copyright"
watched=$download/
case ${download##*/} in
  "$version" | "v$version") watched=${download%/*}/@ANY_VERSION@/ ;;
esac
printf 'version=4\n%s @PACKAGE@@ANY_VERSION@@ARCHIVE_EXT@\n' "$watched" >"$debian_tree/debian/watch"
# The tests run in CI; the release's packages are built without them. Their
# dates are those of debian/changelog, as anyone's build of the .dsc has them.
(cd "$debian_tree" && env -u SOURCE_DATE_EPOCH DEB_BUILD_OPTIONS="nocheck noautodbgsym" \
   dpkg-buildpackage -us -uc -Pnocheck </dev/null >"$work/deb-amd64.log" 2>&1) ||
  { tail -40 "$work/deb-amd64.log"; fail "dpkg-buildpackage failed"; }
(cd "$debian_tree" && env -u SOURCE_DATE_EPOCH DEB_BUILD_OPTIONS="nocheck noautodbgsym" \
   CC=aarch64-linux-gnu-gcc CXX=aarch64-linux-gnu-g++ \
   dpkg-buildpackage -us -uc -B -a arm64 -Pnocheck </dev/null >"$work/deb-arm64.log" 2>&1) ||
  { tail -40 "$work/deb-arm64.log"; fail "dpkg-buildpackage -a arm64 failed"; }
cp "$work/debian/quorrin_$version-1.dsc" "$work/debian/quorrin_$version-1.debian.tar.xz" \
   "$work/debian/quorrin_$version.orig.tar.gz" "$work/debian/quorrin_$version-1_amd64.deb" \
   "$work/debian/quorrin_$version-1_arm64.deb" "$dist/"

say "the RPM"
# Dated from its %changelog, as anyone's build of the source archive is.
env -u SOURCE_DATE_EPOCH rpmbuild -tb "$source_archive" --nodeps --define "_topdir $work/rpm" \
  --define "packager The Quorrin developers <maintainers@quorrin.invalid>" \
  --define "quorrin_homepage $homepage" --define "quorrin_download_url $download" \
  </dev/null >"$work/rpm.log" 2>&1 || { tail -40 "$work/rpm.log"; fail "rpmbuild failed"; }
cp "$work/rpm/RPMS/x86_64/quorrin-$version-1.x86_64.rpm" "$dist/"

say "the Windows release"
# It takes the addresses from the same settings, and makes no manifests
# without a homepage.
(cd "$tree" && bash windows/release.sh "$work/windows" </dev/null >"$work/windows.log" 2>&1) ||
  { tail -40 "$work/windows.log"; fail "windows/release.sh failed"; }
cp "$work/windows/quorrin-$version-windows-x86_64.zip" "$work/windows/quorrin-$version-windows-x86_64.msi" "$dist/"
[ ! -d "$work/windows/manifests" ] || cp -r "$work/windows/manifests" "$dist/"

say "the npm packages"
# The Windows package's exe is the ZIP's, signed where the ZIP's is.
python3 -c 'import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))' \
  "$dist/quorrin-$version-windows-x86_64.zip" "quorrin-$version-windows-x86_64/quorrin.exe" >"$work/quorrin.exe"
bash "$tree/packaging/npm/pack.sh" "$dist/npm" "$version" "$homepage" "$tree/build/portable/quorrin" \
  "$tree/build/arm64-portable/quorrin" "$work/quorrin.exe"

(cd "$dist" && find . -type f -printf '%P\n' | sort | xargs -d '\n' sha256sum >"$work/SHA256SUMS")
mv "$work/SHA256SUMS" "$dist/SHA256SUMS"
say "$(wc -l <"$dist/SHA256SUMS") files in dist/, listed in dist/SHA256SUMS:"
sed 's/^[0-9a-f]*  /  /' "$dist/SHA256SUMS"
[ -n "${QUORRIN_HOMEPAGE:-}" ] || say "$unset_note"
