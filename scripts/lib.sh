# Shared by the build and check scripts: sourced, not run.

# Under pipefail, a pipe into `grep -q` fails at random: grep stops at the first
# match and the writer dies of SIGPIPE. So outputs are captured, then tested.

# Whether the Debian package is installed.
package_installed() {
  local status
  status=$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null) || true
  [ "$status" = installed ]
}

# Installs the Debian packages given that are not installed yet (as root).
ensure_packages() {
  local missing=() package
  for package in "$@"; do
    package_installed "$package" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  if [ -z "${QUENFOLD_APT_UPDATED:-}" ]; then
    apt-get update -qq
    export QUENFOLD_APT_UPDATED=1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=300 "${missing[@]}" >/dev/null
}
