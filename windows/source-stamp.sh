# shellcheck shell=bash
# What a release is stamped with, the same on every build of one commit:
# SOURCE_DATE_EPOCH (the dates in the ZIP and the MSI) and QUORRIN_COMMIT
# (with the version, the MSI's product and package codes). Each is taken from
# the environment where it is set, else from the git checkout this file is in
# (the commit's time and hash); a tree that is no checkout must be given both.
#
#   source windows/source-stamp.sh           exports both
#   bash windows/source-stamp.sh COMMAND...  runs COMMAND with both exported
quorrin_stamp_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Only this tree's own repository: one it was unpacked into says nothing of it.
if [ "$(git -C "$quorrin_stamp_root" rev-parse --show-toplevel 2>/dev/null)" = "$quorrin_stamp_root" ]; then
  : "${SOURCE_DATE_EPOCH:=$(git -C "$quorrin_stamp_root" log -1 --format=%ct)}"
  : "${QUORRIN_COMMIT:=$(git -C "$quorrin_stamp_root" rev-parse HEAD)}"
fi
if [ -z "${SOURCE_DATE_EPOCH:-}" ] || [ -z "${QUORRIN_COMMIT:-}" ]; then
  echo "$(basename "$0"): not a git checkout: set SOURCE_DATE_EPOCH and QUORRIN_COMMIT" >&2
  exit 2
fi
[[ "$SOURCE_DATE_EPOCH" =~ ^[0-9]+$ ]] || { echo "$(basename "$0"): SOURCE_DATE_EPOCH is not a number of seconds" >&2; exit 2; }
export SOURCE_DATE_EPOCH QUORRIN_COMMIT
unset quorrin_stamp_root
if [ "${BASH_SOURCE[0]}" = "$0" ] && [ $# -gt 0 ]; then
  exec "$@"
fi
