#!/usr/bin/env bash
# The npm packages: `quorrin`, whose command is launcher.js, and one package
# per platform with its prebuilt binary, which `quorrin` names as optional
# dependencies, so that npm installs the one that fits and no other.
#
#   bash packaging/npm/pack.sh OUT VERSION HOMEPAGE LINUX_X64 LINUX_ARM64 WIN32_X64_EXE
#
# leaves in OUT what `npm pack` makes of each: quorrin-VERSION.tgz and
# quorrin-linux-x64-VERSION.tgz, quorrin-linux-arm64-VERSION.tgz,
# quorrin-win32-x64-VERSION.tgz (the packages @quorrin/linux-x64, ...).
set -euo pipefail
[ $# -eq 6 ] || { sed -n '2,/^$/s/^# \{0,1\}//p' "$0" >&2; exit 2; }
out=$(realpath "$1") version=$2 homepage=$3
binaries=("$(realpath "$4")" "$(realpath "$5")" "$(realpath "$6")")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
stage=$(mktemp -d "${TMPDIR:-/tmp}/quorrin-npm.XXXXXX")
trap 'rm -rf "$stage"' EXIT

# manifest FOLDER JSON: FOLDER/package.json, the fields in JSON's order, as npm writes them.
manifest() {
  node -e 'process.stdout.write(JSON.stringify(JSON.parse(process.argv[1]), null, 2) + "\n")' "$2" \
    >"$1/package.json"
}
common="\"version\": \"$version\", \"license\": \"MIT\", \"homepage\": \"$homepage\""

platforms=(linux-x64 linux-arm64 win32-x64)
names=(bin/quorrin bin/quorrin bin/quorrin.exe)
described=("Linux on x86-64" "Linux on ARM64" "Windows on x86-64")
optional=""
for i in "${!platforms[@]}"; do
  platform=${platforms[$i]}
  folder=$stage/$platform
  mkdir -p "$folder/bin"
  install -m 0755 "${binaries[$i]}" "$folder/${names[$i]}"
  install -m 0644 "$root/LICENSE" "$folder/LICENSE"
  printf '%s\n' "# @quorrin/$platform" "" \
    "The prebuilt \`quorrin\` for ${described[$i]}. Install the package \`quorrin\`, whose command" \
    "runs it: \`npm install -g quorrin\`. See $homepage." >"$folder/README.md"
  chmod 0644 "$folder/README.md"
  manifest "$folder" "{\"name\": \"@quorrin/$platform\", $common,
    \"description\": \"The quorrin binary for ${described[$i]}\",
    \"os\": [\"${platform%-*}\"], \"cpu\": [\"${platform#*-}\"],
    \"files\": [\"${names[$i]}\"], \"preferUnplugged\": true}"
  optional+="${optional:+, }\"@quorrin/$platform\": \"$version\""
done

folder=$stage/quorrin
mkdir -p "$folder/bin"
install -m 0755 "$here/launcher.js" "$folder/bin/quorrin.js"
install -m 0644 "$root/LICENSE" "$folder/LICENSE"
sed "s|@HOMEPAGE@|$homepage|g" "$here/README.md" >"$folder/README.md"
chmod 0644 "$folder/README.md"
manifest "$folder" "{\"name\": \"quorrin\", $common,
  \"description\": \"Embeds files into one HTML page as data: URIs\",
  \"keywords\": [\"data-uri\", \"base64\", \"html\", \"embed\", \"cli\"],
  \"bin\": {\"quorrin\": \"bin/quorrin.js\"}, \"files\": [\"bin/quorrin.js\"],
  \"engines\": {\"node\": \">=12\"}, \"optionalDependencies\": {$optional}}"

mkdir -p "$out"
for platform in "${platforms[@]}" quorrin; do
  (cd "$stage/$platform" && npm pack --silent --pack-destination "$out" >/dev/null)
done
