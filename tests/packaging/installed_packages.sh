# SPDX-License-Identifier: MIT
# Sourced by the tests that install the Debian packages built by debian_packages_test.sh on this
# machine (debian_install_test.sh, autopkgtest_test.sh).  They change the machine, so they run
# only as root, one at a time whichever checkout runs them, and only when none of the packages is
# installed (they leave the machine as they found it); otherwise they are skipped (exit status 77).
packages="libzq312-1 libzq312-dev zq312-tools zq312-virtual orvane python3-zq312"
skip() { echo "skipped: $*"; exit 77; }
status() { dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || echo not-installed; }

# Root, the program the test needs ($1), the machine's lock (held until the test ends) and none
# of the packages installed; skips the test otherwise.
claim_machine() {
  [ "$(id -u)" = 0 ] || skip "not root"
  command -v "$1" >/dev/null || skip "$1 is not installed"
  exec 9>/run/lock/zq312-debian-install-test.lock
  flock -w 600 9 || skip "another run holds the lock"
  for p in $packages; do
    [ "$(status "$p")" = not-installed ] || skip "$p is installed ($(status "$p")); this test would remove it"
  done
}

# debs: the package files in directory $1, one for each package, in the order of $packages.
find_debs() {
  debs=()
  local p deb
  for p in $packages; do
    deb="$(find "$1" -maxdepth 1 -name "${p}_*.deb" | head -n 1)"
    [ -n "$deb" ] || { echo "no package $p in $1"; exit 1; }
    debs+=("$deb")
  done
}
