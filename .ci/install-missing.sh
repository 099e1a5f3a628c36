# shellcheck shell=bash
# Sourced by the CI scripts: install_missing PACKAGE... installs with apt
# whichever of the Debian packages are not installed yet (root, no stdin).
# Stages that run side by side take turns: one lock of CI's own around apt,
# and dpkg's lock waited for where something else holds it.
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ "${#missing[@]}" -gt 0 ] || return 0
  (
    flock 9
    echo "Installing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -qq </dev/null
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
      --no-install-recommends "${missing[@]}" </dev/null
  ) 9>"${TMPDIR:-/tmp}/quorrin-ci-apt.lock"
}
