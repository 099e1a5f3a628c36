#!/usr/bin/env bash
# Builds the Debian package, installs it with apt, runs it, removes it again;
# then lintian must find no error and no warning in it.
set -euo pipefail
cd "$(dirname "$0")/.."
# It installs and removes with apt: its turn at the package database, beside
# the stages that run alongside.
# shellcheck source=.ci/install-missing.sh
source .ci/install-missing.sh
apt_turn bash packaging/package-test.sh
bash packaging/lintian.sh build/package/quorrin_*.deb
