#!/usr/bin/env bash
# Debian's lintian on built packages: prints every tag it finds (information
# included) and fails on an error or a warning. Installs lintian when it is
# missing (root, apt).
# Usage: bash packaging/lintian.sh path/to/quorrin_<version>_<arch>.deb...
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: bash $0 package.deb..." >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)

if ! command -v lintian >/dev/null 2>&1; then
  # shellcheck source=.ci/install-missing.sh
  source "$here/../.ci/install-missing.sh"
  install_missing lintian
fi

status=0
for deb in "$@"; do
  [ -f "$deb" ] || { echo "FAIL: no package at $deb" >&2; status=1; continue; }
  echo "lintian $(basename "$deb")"
  # --fail-on: the exit status counts errors and warnings; -I shows the rest too.
  if lintian --fail-on error,warning -I --color never "$deb" </dev/null; then
    echo "lintian: no error, no warning"
  else
    echo "FAIL: lintian finds errors or warnings in $(basename "$deb")" >&2
    status=1
  fi
done
exit "$status"
