#!/usr/bin/env bash
# Builds the Windows installer with Debian's msitools:
#
#   make-msi.sh OUT.msi VERSION FILES_DIR ICON PUBLISHER DESCRIPTION
#
# FILES_DIR holds quorrin.exe, README.txt and LICENSE.txt. The build's `msi`
# target calls this with the project's values; the tests call it with a
# later VERSION to stage an upgrade. wixl has no <Environment>, so the PATH
# entry and the two actions that write and remove it are added to the
# package afterwards with msibuild, and so are the actions that keep the
# folder chosen at install. The same files, version and stamp (SOURCE_DATE_EPOCH
# and QUORRIN_COMMIT, see source-stamp.sh) give the same bytes.
set -euo pipefail
[ $# -eq 6 ] || { sed -n '2,/^$/s/^# \{0,1\}//p' "$0" >&2; exit 2; }
out=$1 version=$2 files=$3 icon=$4 publisher=$5 description=$6
wixl=${WIXL:-wixl} msibuild=${MSIBUILD:-msibuild}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=windows/source-stamp.sh
source "$here/source-stamp.sh"
upgrade_code="{$(sed -n 's/.*UpgradeCode="\([^"]*\)".*/\1/p' "$here/quorrin.wxs")}"
codes=$(python3 "$here/msi-stamp.py" codes "$upgrade_code" "$version" "$QUORRIN_COMMIT")
product_code=${codes%$'\n'*} package_code=${codes#*$'\n'}

work=$(mktemp -d "${TMPDIR:-/tmp}/quorrin-msi.XXXXXX")
trap 'rm -rf "$work"' EXIT
# wixl takes the files by names relative to where it runs.
mkdir "$work/files"
cp "$files/quorrin.exe" "$files/README.txt" "$files/LICENSE.txt" "$work/files/"
cp "$icon" "$work/files/quorrin.ico"
# The cabinet keeps each file's time, in local time.
touch -d "@$SOURCE_DATE_EPOCH" "$work/files/"*
(cd "$work/files" &&
 TZ=UTC "$wixl" --arch x64 -o "$work/quorrin.msi" -D Version="$version" -D ProductCode="$product_code" \
   -D Publisher="$publisher" -D Description="$description" "$here/quorrin.wxs")

sql() { "$msibuild" "$work/quorrin.msi" -q "$1"; }

# The install folder on the system PATH: "=" sets it on install, "-" takes
# it away again on uninstall, "*" makes it the system's variable, and "[~];"
# keeps what PATH held before it: at the end, so that it shadows nothing.
sql 'CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE,
     `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)'
sql "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`, \`Component_\`)
     VALUES ('Path', '=-*Path', '[~];[INSTALLFOLDER]', 'Program')"
# Their usual places in the sequence: removed before the files go, written
# after they are in place.
sql "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)"
sql "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)"

# wixl's major upgrade replaces older versions only; a package of the same
# version must replace the installed one too (a rebuild has a ProductCode of
# its own), or both would stay. 513: migrate features, maximum included.
sql "DELETE FROM \`Upgrade\` WHERE \`ActionProperty\` = 'WIX_UPGRADE_DETECTED'"
sql "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`)
     VALUES ('$upgrade_code', '$version', 513, 'WIX_UPGRADE_DETECTED')"
# Apps and Features shows where it is installed: a property set once the
# folder is known (custom action 51, after CostFinalize).
sql "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`)
     VALUES ('SetInstallLocation', 51, 'ARPINSTALLLOCATION', '[INSTALLFOLDER]')"
sql "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('SetInstallLocation', 1001)"

# The folder chosen at install, which quorrin.wxs keeps in the registry and
# finds again (AppSearch, 50), is where the uninstall removes the files and
# the PATH element from, and where the next version goes, unless the command
# line names INSTALLFOLDER itself; before the folders are costed (800). Both
# properties are secure, so they pass from the user's side to the service.
sql "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`)
     VALUES ('RestoreInstallFolder', 51, 'INSTALLFOLDER', '[REMEMBERED_INSTALLFOLDER]')"
for sequence in InstallExecuteSequence InstallUISequence; do
  sql "INSERT INTO \`$sequence\` (\`Action\`, \`Condition\`, \`Sequence\`)
       VALUES ('RestoreInstallFolder', 'REMEMBERED_INSTALLFOLDER AND NOT INSTALLFOLDER', 51)"
done
sql "UPDATE \`Property\` SET \`Value\` = 'INSTALLFOLDER;REMEMBERED_INSTALLFOLDER;WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED'
     WHERE \`Property\` = 'SecureCustomProperties'"

# The exe's own version in the file table, as Windows Installer compares
# versioned files by it; a versioned file has no hash there.
sql "UPDATE \`File\` SET \`Version\` = '$(python3 "$here/msi-stamp.py" file-version "$files/quorrin.exe")'
     WHERE \`File\` = 'quorrin.exe'"
sql "DELETE FROM \`MsiFileHash\` WHERE \`File_\` = 'quorrin.exe'"

# The package code and the times last: wixl's are new on every run.
"$msibuild" "$work/quorrin.msi" -s "$description" "$publisher" 'x64;1033' "$package_code"
python3 "$here/msi-stamp.py" dates "$work/quorrin.msi" "$SOURCE_DATE_EPOCH"
mv "$work/quorrin.msi" "$out"
