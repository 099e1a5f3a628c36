#!/usr/bin/env bash
# The Debian package as it is installed (root, apt):
#
#   bash packaging/package-test.sh quorrin_VERSION_amd64.deb quorrin_VERSION.dsc
#
# Checks its control fields and contents (the manual page and the changelogs
# compressed, the README as it is, the copyright file with LICENSE's text),
# runs the source package's autopkgtest on this machine (autopkgtest's null
# testbed installs the package with apt and runs debian/tests/example), checks
# what the installed package gives (quorrin on PATH, man quorrin, the bash
# completion), and removes the package again.
set -euo pipefail
[ $# -eq 2 ] || { sed -n '2,/^$/s/^# \{0,1\}//p' "$0" >&2; exit 2; }
deb=$(realpath "$1") dsc=$(realpath "$2")
cd "$(dirname "$0")/.."
root=$PWD
export DEBIAN_FRONTEND=noninteractive

fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "run as root: the package is installed with apt"
command -v apt-get >/dev/null 2>&1 || fail "apt-get not found: this test needs a Debian system"
# shellcheck source=.ci/install-missing.sh
source "$root/.ci/install-missing.sh"
install_missing autopkgtest dpkg-dev gzip man-db

# A quorrin installed by someone else is not ours to replace or remove.
if dpkg-query -W -f='${Status}' quorrin 2>/dev/null | grep -q "install ok installed"; then
  fail "a quorrin package is installed already; remove it first (apt-get remove quorrin)"
fi
version=$(sed -n 's/^project(quorrin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

work=$(mktemp -d)
installed=0
cleanup() {
  if [ "$installed" -eq 1 ]; then
    apt-get -o DPkg::Lock::Timeout=600 remove -y -qq quorrin </dev/null >/dev/null 2>&1 || dpkg -r quorrin >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "=== $(basename "$deb")"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quorrin ] || fail "Package is '$(field Package)'"
[ "${field_version:=$(field Version)}" = "$(dpkg-parsechangelog -l debian/changelog -S Version)" ] ||
  fail "Version is '$field_version', debian/changelog's latest entry another"
[ "${field_version%-*}" = "$version" ] || fail "Version is '$field_version', the project's is $version"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
field Description | grep -q "data: URI" || fail "Description does not say what the tool does"
# The binary is C++: its libraries give at least these two dependencies.
depends_names=$(field Depends | sed 's/([^)]*)//g; s/[|,]/\n/g; s/ //g')
for lib in libc6 libstdc++6; do
  grep -qxF "$lib" <<<"$depends_names" || fail "Depends lacks $lib: '$(field Depends)'"
done
contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -v '/$')
diff <(printf '%s\n' ./usr/bin/quorrin ./usr/share/bash-completion/completions/quorrin \
         ./usr/share/doc/quorrin/README.md ./usr/share/doc/quorrin/changelog.Debian.gz \
         ./usr/share/doc/quorrin/changelog.gz ./usr/share/doc/quorrin/copyright \
         ./usr/share/lintian/overrides/quorrin ./usr/share/man/man1/quorrin.1.gz) <(sort <<<"$contents") >&2 ||
  fail "the package holds other files (< wanted, > there)"
dpkg-deb -x "$deb" "$work/unpacked"
doc=$work/unpacked/usr/share/doc/quorrin
# The page installed is the page of the source tree, byte for byte.
gzip -dc "$work/unpacked/usr/share/man/man1/quorrin.1.gz" | cmp -s - packaging/quorrin.1 ||
  fail "the installed man page differs from packaging/quorrin.1"
grep -q "^\.TH QUORRIN 1 .*quorrin $version" packaging/quorrin.1 || fail "the man page does not carry version $version"
cmp -s "$doc/README.md" README.md || fail "the package's README.md is not the tree's"
changelog_version=$(gzip -dc "$doc/changelog.gz" | dpkg-parsechangelog -l - -S Version)
[ "$changelog_version" = "$version" ] ||
  fail "packaging/changelog's latest entry is $changelog_version, the project's version $version"
# Debian's copyright format: the license text is LICENSE's, line for line.
head -1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
  fail "the copyright file does not name Debian's copyright format"
# The text after the last "License: Expat", which is the license's own paragraph.
diff <(awk '/^License: Expat$/ { text = ""; seen = 1; next } seen { text = text $0 "\n" } END { printf "%s", text }' \
         "$doc/copyright" | sed 's/^ //; s/^\.$//') \
     <(sed '1,/^Copyright (c)/d' LICENSE | sed '/./,$!d') >&2 ||
  fail "the copyright file's license text differs from LICENSE"
grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' LICENSE)" "$doc/copyright" ||
  fail "the copyright file's holders are not LICENSE's"
echo "fields and files: ok"

echo "=== autopkgtest on this machine"
installed=1
autopkgtest --no-built-binaries "$deb" "$dsc" -- null </dev/null >"$work/autopkgtest.log" 2>&1 ||
  { cat "$work/autopkgtest.log"; fail "the autopkgtest failed"; }
grep -qE '^example +PASS' "$work/autopkgtest.log" || { cat "$work/autopkgtest.log"; fail "the autopkgtest did not pass"; }
grep -m1 '^example: ' "$work/autopkgtest.log" || fail "the autopkgtest's example said nothing"
dpkg-query -W -f='${Version}' quorrin | grep -qxF "$field_version" || fail "autopkgtest did not install the package"

echo "=== the installed package"
[ "$(command -v quorrin)" = /usr/bin/quorrin ] || fail "quorrin on PATH is '$(command -v quorrin)', not /usr/bin/quorrin"
[ "$(man -w quorrin)" = /usr/share/man/man1/quorrin.1.gz ] || fail "man quorrin finds '$(man -w quorrin 2>&1)'"
bash -c 'source /usr/share/bash-completion/completions/quorrin && complete -p quorrin' >/dev/null ||
  fail "the installed completion does not register for quorrin"
echo "quorrin on PATH, man quorrin and the completion: ok"

echo "=== apt-get remove"
apt-get -o DPkg::Lock::Timeout=600 remove -y -qq quorrin </dev/null >/dev/null
installed=0
if dpkg-query -W -f='${Status}' quorrin 2>/dev/null | grep -q "install ok installed"; then
  fail "quorrin is still installed after apt-get remove"
fi
[ ! -e /usr/bin/quorrin ] || fail "/usr/bin/quorrin is left after removal"
echo "package test: passed"
