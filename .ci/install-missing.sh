# shellcheck shell=bash
# Sourced by the CI scripts: install_missing PACKAGE... installs with apt
# whichever of the Debian packages are not installed yet (root, no stdin).
# Stages that run side by side take turns: one lock of CI's own around
# everything that changes the package database (apt_turn COMMAND...), and
# dpkg's lock waited for where something else holds it.
# A command that already has the turn (and every process it starts) goes on.
apt_turn() {
  if [ -n "${QUORRIN_APT_TURN:-}" ]; then
    "$@"
    return
  fi
  (
    flock 9
    QUORRIN_APT_TURN=1 "$@"
  ) 9>"${TMPDIR:-/tmp}/quorrin-ci-apt.lock"
}

install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ "${#missing[@]}" -gt 0 ] || return 0
  echo "Installing: ${missing[*]}"
  apt_turn env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -qq </dev/null
  apt_turn env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${missing[@]}" </dev/null
}
