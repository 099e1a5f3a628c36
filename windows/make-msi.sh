#!/usr/bin/env bash
# Builds the Windows installer with Debian's msitools:
#
#   make-msi.sh OUT.msi VERSION FILES_DIR ICON PUBLISHER DESCRIPTION
#
# FILES_DIR holds quorrin.exe, README.txt and LICENSE.txt. The build's `msi`
# target calls this with the project's values; the tests call it with a
# later VERSION to stage an upgrade. wixl has no <Environment>, so the PATH
# entry and the two actions that write and remove it are added to the
# package afterwards with msibuild.
set -euo pipefail
[ $# -eq 6 ] || { sed -n '2,/^$/s/^# \{0,1\}//p' "$0" >&2; exit 2; }
out=$1 version=$2 files=$3 icon=$4 publisher=$5 description=$6
wixl=${WIXL:-wixl} msibuild=${MSIBUILD:-msibuild}
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/quorrin-msi.XXXXXX")
trap 'rm -rf "$work"' EXIT
# wixl takes the files by names relative to where it runs.
mkdir "$work/files"
cp "$files/quorrin.exe" "$files/README.txt" "$files/LICENSE.txt" "$work/files/"
cp "$icon" "$work/files/quorrin.ico"
(cd "$work/files" &&
 "$wixl" --arch x64 -o "$work/quorrin.msi" \
   -D Version="$version" -D Publisher="$publisher" -D Description="$description" "$here/quorrin.wxs")

sql() { "$msibuild" "$work/quorrin.msi" -q "$1"; }

# The install folder on the system PATH: "=" sets it on install, "-" takes
# it away again on uninstall, "*" makes it the system's variable, and ";[~]"
# keeps what PATH held after it. In front rather than at the end: Wine leaves
# the separator of an element appended at the end behind on uninstall, one
# in front goes whole, and the folder holds nothing but quorrin.exe and two
# texts, so it shadows no other program.
sql 'CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE,
     `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)'
sql "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`, \`Component_\`)
     VALUES ('Path', '=-*Path', '[INSTALLFOLDER];[~]', 'Program')"
# Their usual places in the sequence: removed before the files go, written
# after they are in place.
sql "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)"
sql "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)"

# wixl's major upgrade replaces older versions only; a package of the same
# version must replace the installed one too (a rebuild has a ProductCode of
# its own), or both would stay. 513: migrate features, maximum included.
sql "DELETE FROM \`Upgrade\` WHERE \`ActionProperty\` = 'WIX_UPGRADE_DETECTED'"
sql "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`)
     VALUES ('$(sed -n 's/.*UpgradeCode="\([^"]*\)".*/{\1}/p' "$here/quorrin.wxs")', '$version', 513, 'WIX_UPGRADE_DETECTED')"
# Apps and Features shows where it is installed: a property set once the
# folder is known (custom action 51, after CostFinalize).
sql "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`)
     VALUES ('SetInstallLocation', 51, 'ARPINSTALLLOCATION', '[INSTALLFOLDER]')"
sql "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('SetInstallLocation', 1001)"
mv "$work/quorrin.msi" "$out"
