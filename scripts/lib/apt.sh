# shellcheck shell=bash
# Sourced by the scripts that install the Debian packages they need.

# Installs those of the named Debian packages that are not installed yet, through sudo unless run as
# root. Does nothing, not even `apt-get update`, when all are there.
install_missing_packages() {
  local p sudo=""
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
