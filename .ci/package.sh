#!/usr/bin/env bash
# Builds the Debian package, installs it with apt, runs it, removes it again.
set -euo pipefail
exec bash "$(dirname "$0")/../packaging/package-test.sh"
