#!/usr/bin/env bash
# CI stage: the release. Makes it once with packaging/dist.sh in dist/, and
# checks its files with packaging/release-test.sh against the tests' build:
# SHA256SUMS, the source archive, the portable archives in an empty root and
# under qemu, the Debian packages (lintian --pedantic, a second build from
# the .dsc, the autopkgtest with the package installed), the RPM in a scratch
# root, the npm packages through a Verdaccio registry on the loopback address
# and under Wine, the Windows files, one address everywhere. Two whole
# releases in two clones are compared by packaging/reproduce.sh, which takes
# longer than this stage may.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive

reference=build/test/quorrin
if [ ! -x "$reference" ]; then
  cmake --workflow --preset release </dev/null
  reference=build/release/quorrin
fi
start=$SECONDS
bash packaging/dist.sh </dev/null
echo "release made in $((SECONDS - start)) s"
bash packaging/release-test.sh "$reference" dist </dev/null
