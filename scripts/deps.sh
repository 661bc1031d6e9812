# Installs the Debian packages named as arguments that are not installed yet.
# Sourced by the run and test scripts; needs root (or sudo) only when
# something is missing.
install_missing_packages() {
  local missing=()
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

BUILD_PACKAGES=(g++ cmake ninja-build pkg-config libncurses-dev libunistring-dev)
TEST_PACKAGES=(libgtest-dev libgmock-dev libcoin-dev tmux clang libclang-rt-14-dev)
