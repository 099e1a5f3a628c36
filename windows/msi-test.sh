#!/usr/bin/env bash
# The installer under Wine, in a Wine prefix of its own, as a user would try
# it: install, run quorrin by name from another folder (and /?, as README.txt
# describes it), upgrade to a later version, try an older one, uninstall; then
# the same into a folder of the user's choice (INSTALLFOLDER), which the
# upgrade and the uninstall find again.
#
#   windows/msi-test.sh QUORRIN.msi VERSION POSIX_BINARY
#
# VERSION is the project's; the page written must be the POSIX build's, byte
# for byte. Exits non-zero on the first fault.
set -euo pipefail
[ $# -eq 3 ] || { sed -n '2,/^$/s/^# \{0,1\}//p' "$0" >&2; exit 2; }
msi=$(realpath "$1") version=$2 posix=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorrin-msi-test.XXXXXX")
export WINEPREFIX="$scratch/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'timeout 30 wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
timeout 300 wineboot -i </dev/null >/dev/null 2>&1 || true
timeout 60 wineserver -w || true

fail() { echo "msi-test: $*" >&2; exit 1; }
pass() { echo "ok: $*"; }
default_folder="$WINEPREFIX/drive_c/Program Files/Quorrin"
# The folder a user picks, on the command line as msiexec takes it.
chosen='C:\Tools\Quorrin' chosen_folder="$WINEPREFIX/drive_c/Tools/Quorrin"
folder=$default_folder element='C:\Program Files\Quorrin\'
system_path() {
  wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v PATH </dev/null |
    tr -d '\r' | sed -n 's/^ *PATH *REG_[A-Z_]* *//p'
}
# DisplayName, DisplayVersion, Publisher and InstallLocation of every
# uninstall entry named Quorrin, one entry a line.
entries() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s </dev/null | tr -d '\r' |
    awk 'function value() { return substr($0, index($0, "REG_SZ") + 10) }
         function out() { if (name == "Quorrin") print name "|" ver "|" pub "|" at }
         /^HKEY/ { out(); name = ver = pub = at = "" }
         $1 == "DisplayName" { name = value() } $1 == "DisplayVersion" { ver = value() }
         $1 == "Publisher" { pub = value() } $1 == "InstallLocation" { at = value() }
         END { out() }'
}
# The elements of a PATH, one a line. Wine takes an element away with the
# separator after it, none before, so one removed from the end leaves a ";"
# behind; an empty element is nothing to Windows, and is not counted.
elements() { tr ';' '\n' <<<"$1" | grep -v '^$' || true; }
# The install folder at the end of the system PATH, once, and every other
# element as it was before the install.
appended() {
  local path
  path=$(system_path)
  [ "$(elements "$path")" = "$(elements "$before"; echo "$element")" ] ||
    fail "$1: the system PATH is '$path', not '$before' with $element at its end"
}
remembered() {
  wine reg query 'HKLM\Software\Quorrin' /v InstallFolder </dev/null 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *InstallFolder *REG_SZ *//p'
}
property() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v p="$2" '$1 == p { print $2 }'; }

publisher=$(property "$msi" Manufacturer)
[ "$(property "$msi" ProductVersion)" = "$version" ] || fail "the package's version is not $version"
[ -n "$publisher" ] || fail "the package names no publisher"
before=$(system_path)

wine msiexec /i "$msi" /qn </dev/null || fail "msiexec /i exited with $?"
pass "msiexec /i $(basename "$msi") /qn exits 0"
extracted="$scratch/extracted"
mkdir "$extracted"
(cd "$extracted" && msiextract "$msi" >/dev/null)
for file in quorrin.exe README.txt LICENSE.txt; do
  [ -f "$folder/$file" ] || fail "$file is not in Program Files\\Quorrin"
  cmp -s "$folder/$file" "$(find "$extracted" -name "$file")" || fail "$file installed differs from the package's"
done
pass "quorrin.exe, README.txt and LICENSE.txt in C:\\Program Files\\Quorrin"
[ "$(entries)" = "Quorrin|$version|$publisher|$element" ] || fail "uninstall entries: $(entries)"
pass "one Apps and Features entry: Quorrin $version by $publisher in $element"
appended "after install"
pass "the install folder is at the end of the system PATH, once"

# By name, from a folder of pictures that holds no quorrin.exe.
mkdir -p "$scratch/windows/pictures" "$scratch/posix"
cp "$here/../example/"*.* "$scratch/windows/pictures/"
rm -f "$scratch/windows/pictures/"*.html
cp -r "$scratch/windows/pictures" "$scratch/posix/"
(cd "$scratch/windows/pictures" && wine cmd /c quorrin -Input '*' -Output page </dev/null >/dev/null) ||
  fail "cmd /c quorrin from another folder failed"
(cd "$scratch/posix/pictures" && "$posix" -Input '*' -Output page </dev/null >/dev/null)
cmp "$scratch/windows/pictures/page.html" "$scratch/posix/pictures/page.html" ||
  fail "the installed quorrin writes another page than the POSIX build"
pass "cmd /c quorrin -Input * -Output page, run by name elsewhere, writes the POSIX build's page"

# README.txt tells what /? does; it must be what quorrin does.
claimed=$(tr -d '\r' <"$folder/README.txt" | sed -n 's/^ *\(Lonely parameter: "\/?"\)$/\1/p')
[ -n "$claimed" ] || fail "README.txt does not say what /? prints"
grep -q 'ends with exit code 1' "$folder/README.txt" || fail "README.txt does not say how /? ends"
set +e
said=$(cd "$scratch/windows/pictures" && wine cmd /c quorrin '/?' </dev/null 2>&1 | tr -d '\r')
status=$?
set -e
grep -qxF "   $claimed" <<<"$said" || fail "quorrin /? prints no line '$claimed': $said"
[ "$status" = 1 ] || fail "quorrin /? exits with $status"
pass "quorrin /? does what README.txt says"

# The next version over it: one entry, one PATH element. Same files, a later
# version number; the icon drawn again.
next="${version%.*}.$(( ${version##*.} + 1 ))"
cp "$(find "$extracted" -name quorrin.exe)" "$(find "$extracted" -name README.txt)" \
   "$(find "$extracted" -name LICENSE.txt)" "$scratch/"
python3 "$here/make-icon.py" "$scratch/quorrin.ico"
SOURCE_DATE_EPOCH=0 QUORRIN_COMMIT="msi-test $next" \
  bash "$here/make-msi.sh" "$scratch/next.msi" "$next" "$scratch" "$scratch/quorrin.ico" "$publisher" "upgrade test" \
  >/dev/null 2>&1 || fail "make-msi.sh could not make version $next"
wine msiexec /i "$scratch/next.msi" /qn </dev/null || fail "msiexec /i of version $next exited with $?"
[ "$(entries)" = "Quorrin|$next|$publisher|$element" ] || fail "uninstall entries after the upgrade: $(entries)"
appended "after the upgrade"
[ -f "$folder/quorrin.exe" ] || fail "quorrin.exe is gone after the upgrade"
pass "version $next over $version: one entry, one PATH element"
if wine msiexec /i "$msi" /qn </dev/null; then fail "version $version went in over $next"; fi
[ "$(entries)" = "Quorrin|$next|$publisher|$element" ] || fail "uninstall entries after a refused downgrade: $(entries)"
pass "version $version is refused over $next"

# uninstalled WHAT: the files, the uninstall entry, the PATH element and
# the remembered folder are gone, and quorrin runs by name no more.
uninstalled() {
  wine msiexec /x "$scratch/next.msi" /qn </dev/null || fail "msiexec /x exited with $?"
  [ ! -e "$folder" ] || fail "$1 is still there: $(ls "$folder")"
  [ -z "$(entries)" ] || fail "uninstall entries after msiexec /x: $(entries)"
  path=$(system_path)
  [ "$(elements "$path")" = "$(elements "$before")" ] ||
    fail "system PATH after uninstall: '$path', before install: '$before'"
  [ -z "$(remembered)" ] || fail "the install folder is still in the registry: $(remembered)"
  # By what it prints: Wine's cmd ends with status 0 on a command it cannot
  # find once PATH holds an empty element.
  if (cd "$scratch/windows/pictures" && wine cmd /c quorrin -Usage </dev/null 2>&1) | grep -q -- '-Input'; then
    fail "quorrin still runs by name after msiexec /x"
  fi
}
uninstalled 'Program Files\Quorrin'
pass "msiexec /x removes the files, the entry and the PATH element; PATH is as it was"

# Into a folder of the user's choice: the upgrade, given no folder, goes
# there too, and the uninstall takes everything away from there.
before=$(system_path)
folder=$chosen_folder element="$chosen\\"
wine msiexec /i "$msi" /qn "INSTALLFOLDER=$chosen" </dev/null || fail "msiexec /i INSTALLFOLDER=$chosen exited with $?"
for file in quorrin.exe README.txt LICENSE.txt; do
  [ -f "$folder/$file" ] || fail "$file is not in $chosen"
done
[ ! -e "$default_folder" ] || fail "INSTALLFOLDER=$chosen installed into Program Files too"
[ "$(entries)" = "Quorrin|$version|$publisher|$element" ] || fail "uninstall entries: $(entries)"
appended "after install into $chosen"
pass "msiexec /i INSTALLFOLDER=$chosen puts the files there, its entry and the PATH element name it"
wine msiexec /i "$scratch/next.msi" /qn </dev/null || fail "msiexec /i of version $next over $chosen exited with $?"
[ "$(entries)" = "Quorrin|$next|$publisher|$element" ] || fail "uninstall entries after the upgrade: $(entries)"
[ -f "$folder/quorrin.exe" ] || fail "the upgrade took quorrin.exe out of $chosen"
[ ! -e "$default_folder" ] || fail "the upgrade of $chosen went into Program Files: $(ls "$default_folder")"
appended "after the upgrade in $chosen"
pass "version $next over $version in $chosen stays there: one entry, one PATH element, nothing in Program Files"
uninstalled "$chosen"
pass "msiexec /x removes the files, the entry and the PATH element from $chosen; PATH is as it was"
