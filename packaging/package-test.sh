#!/usr/bin/env bash
# Builds the Debian package, checks its control fields and contents (the
# manual page and the changelog compressed, the copyright file), installs it
# with apt, runs the installed quorrin on a copy of the example folder,
# checks the page, and removes the package again. Needs root (apt, dpkg).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
export DEBIAN_FRONTEND=noninteractive

fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "run as root: the package is installed with apt"
command -v apt-get >/dev/null 2>&1 || fail "apt-get not found: this test needs a Debian system"

# dpkg-shlibdeps (dpkg-dev) and file read the binary's shared libraries.
# shellcheck source=.ci/install-missing.sh
source "$root/.ci/install-missing.sh"
install_missing cmake ninja-build g++ dpkg-dev file gzip

# A quorrin installed by someone else is not ours to replace or remove.
if dpkg-query -W -f='${Status}' quorrin 2>/dev/null | grep -q "install ok installed"; then
  fail "a quorrin package is installed already; remove it first (apt-get remove quorrin)"
fi

build=$root/build/package
rm -rf "$build"
(cd "$root" && cmake --preset package </dev/null)
[ -f "$build/CPackConfig.cmake" ] ||
  fail "CPack is not configured: CMakeLists.txt must include(packaging/install.cmake)"
(cd "$root" && cmake --build --preset package </dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in the build's cache"

work=$(mktemp -d)
installed=0
cleanup() {
  if [ "$installed" -eq 1 ]; then
    apt-get -o DPkg::Lock::Timeout=600 remove -y -qq quorrin </dev/null >/dev/null 2>&1 || dpkg -r quorrin >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "=== cmake --install layout"
cmake --install "$build" --prefix "$work/stage" </dev/null >/dev/null
for f in bin/quorrin share/man/man1/quorrin.1.gz share/doc/quorrin/README.md \
         share/doc/quorrin/copyright share/doc/quorrin/changelog.gz \
         share/bash-completion/completions/quorrin; do
  [ -f "$work/stage/$f" ] || fail "cmake --install did not install $f"
done
[ -x "$work/stage/bin/quorrin" ] || fail "the installed binary is not executable"
# The page installed is the page of the source tree, byte for byte.
gzip -dc "$work/stage/share/man/man1/quorrin.1.gz" | cmp -s - "$root/packaging/quorrin.1" ||
  fail "the installed man page differs from packaging/quorrin.1"
grep -q "^\.TH QUORRIN 1 .*quorrin $version" "$root/packaging/quorrin.1" ||
  fail "the man page does not carry version $version"
changelog_version=$(gzip -dc "$work/stage/share/doc/quorrin/changelog.gz" | dpkg-parsechangelog -l - -S Version)
[ "$changelog_version" = "$version" ] ||
  fail "packaging/changelog's latest entry is $changelog_version, the project's version $version"
# Debian's copyright format: the license text is LICENSE's, line for line.
copyright=$work/stage/share/doc/quorrin/copyright
head -1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
  fail "the copyright file does not name Debian's copyright format"
diff <(sed -n '/^License: Expat$/,$p' "$copyright" | sed '1d; s/^ //; s/^\.$//') \
     <(sed '1,/^Copyright (c)/d' "$root/LICENSE" | sed '/./,$!d') >&2 ||
  fail "the copyright file's license text differs from LICENSE"

echo "=== cpack"
(cd "$build" && cpack -G DEB </dev/null)
debs=("$build"/quorrin_"$version"_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no quorrin_${version}_*.deb in $build"
deb=${debs[0]}
echo "package: ${deb#"$root"/}"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quorrin ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project's is $version"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
field Description | grep -q "data: URI" || fail "Description does not say what the tool does"
depends=$(field Depends)
# The binary is C++: its libraries give at least these two dependencies.
depends_names=$(sed 's/([^)]*)//g; s/[|,]/\n/g; s/ //g' <<<"$depends")
for lib in libc6 libstdc++6; do
  grep -qxF "$lib" <<<"$depends_names" || fail "Depends lacks $lib: '$depends'"
done
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/quorrin ./usr/share/man/man1/quorrin.1.gz ./usr/share/doc/quorrin/README.md \
         ./usr/share/doc/quorrin/copyright ./usr/share/doc/quorrin/changelog.gz \
         ./usr/share/bash-completion/completions/quorrin; do
  grep -q " $f\$" <<<"$contents" || fail "the package lacks $f"
done

echo "=== apt-get install"
installed=1
apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "$deb" </dev/null
dpkg-query -W -f='${Status}' quorrin | grep -q "install ok installed" || fail "apt did not install quorrin"
[ "$(command -v quorrin)" = /usr/bin/quorrin ] || fail "quorrin on PATH is '$(command -v quorrin)', not /usr/bin/quorrin"
[ -f /usr/share/man/man1/quorrin.1.gz ] || fail "no man page in /usr/share/man/man1"
bash -c 'source /usr/share/bash-completion/completions/quorrin && complete -p quorrin' >/dev/null ||
  fail "the installed completion does not register for quorrin"

echo "=== installed quorrin on the example folder"
mkdir "$work/example"
cp -p "$root"/example/* "$work/example/"
rm -f "$work/example/page.html"
cd "$work/example"
status=0
quorrin -Input "*" -Output page </dev/null >"$work/console.txt" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$work/console.txt"; fail "quorrin ended with status $status"; }
[ -f page.html ] || fail "no page.html written"

# The expected page: every ordinary file, in name order ignoring case, as one
# image line with its Base64 data URI; every line ends in CR LF.
expected=$work/expected.html
printf '<html>\r\n  <head>\r\n  </head>\r\n  <body>\r\n' >"$expected"
count=0
while IFS= read -r name; do
  if [ ! -f "$name" ] || [ ! -s "$name" ]; then continue; fi
  ext=${name##*.}
  ext=${ext,,}
  case $ext in
    bmp | png | gif | jpg | jpeg | tga) mime=image/$ext ;;
    mp4 | ogg) mime=audio/$ext ;;
    *) mime=text/html ;;
  esac
  letters=$(LC_ALL=C tr -cd '[:alnum:]' <<<"$name")
  letters=${letters,,}
  variable=jsFile${letters^}
  printf '    <img alt="%s" src="data:%s;base64,%s" />\r\n' \
    "$variable" "$mime" "$(base64 -w0 "$name")" >>"$expected"
  grep -qxF "Processed $name" "$work/console.txt" || fail "no \"Processed $name\" on the console"
  count=$((count + 1))
done < <(for f in *; do [ "$f" = page.html ] || printf '%s\n' "$f"; done | LC_ALL=C sort -f)
printf '  </body>\r\n</html>\r\n' >>"$expected"
[ "$count" -ge 1 ] || fail "the example folder holds no file to embed"
if ! cmp -s "$expected" page.html; then
  diff <(tr -d '\r' <"$expected") <(tr -d '\r' <page.html) || true
  fail "page.html differs from the expected page"
fi
echo "page.html holds the $count example files"

# An existing page and no key to answer with: the prompt ends as No.
cp page.html "$work/before.html"
status=0
quorrin -Input "*" -Output page </dev/null >"$work/console.txt" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "a declined replacement ended with status $status, not 1"
grep -qx "Aborded" "$work/console.txt" || fail "no \"Aborded\" after end of input at the prompt"
cmp -s "$work/before.html" page.html || fail "the declined page was changed"
cd "$root"

echo "=== apt-get remove"
apt-get -o DPkg::Lock::Timeout=600 remove -y -qq quorrin </dev/null
installed=0
if dpkg-query -W -f='${Status}' quorrin 2>/dev/null | grep -q "install ok installed"; then
  fail "quorrin is still installed after apt-get remove"
fi
[ ! -e /usr/bin/quorrin ] || fail "/usr/bin/quorrin is left after removal"
echo "package test: passed"
