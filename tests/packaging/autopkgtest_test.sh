#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# debian/tests (autopkgtest) against the packages debian_packages_test.sh built: autopkgtest's
# null runner installs them with what debian/tests/control asks for, runs each test, and the
# packages are purged afterwards.  It changes the machine, so it runs only as root and only when
# none of the packages is installed (it leaves the machine as it found it); otherwise it is
# skipped (exit status 77).
# Usage: autopkgtest_test.sh <source-dir> <work-dir>
set -uo pipefail
src="$1"; work="$2"
packages="libzq312-1 libzq312-dev zq312-tools zq312-virtual orvane python3-zq312"
skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "not root"
command -v autopkgtest >/dev/null || skip "autopkgtest is not installed"

# One at a time on this machine, whichever checkout runs it (the install test takes it too).
exec 9>/run/lock/zq312-debian-install-test.lock
flock -w 600 9 || skip "another run holds the lock"
status() { dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || echo not-installed; }
for p in $packages; do
  [ "$(status "$p")" = not-installed ] || skip "$p is installed ($(status "$p")); this test would remove it"
done
scratch="$(mktemp -d)"
cleanup() { dpkg --purge $packages >/dev/null 2>&1; rm -rf "$scratch"; }
trap cleanup EXIT

debs=()
for p in $packages; do
  deb="$(find "$work" -maxdepth 1 -name "${p}_*.deb" | head -n 1)"
  [ -n "$deb" ] || { echo "no package $p in $work"; exit 1; }
  debs+=("$deb")
done
# The tests from a clean copy of the tree (autopkgtest copies what it is given, build
# directories included).
mkdir -p "$scratch/zq312"
if [ "$(git -C "$src" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$src" && pwd -P)" ]; then
  (cd "$src" && git ls-files -z | tar --null -T - -cf -) | tar -x -C "$scratch/zq312"
else
  (cd "$src" && find . \( -path './build*' -o -path './obj-*' \) -prune -o -print0 | tar --null --no-recursion -T - -cf -) \
    | tar -x -C "$scratch/zq312"
fi
# Given binaries, autopkgtest builds nothing and installs those for the tests.
autopkgtest --output-dir "$scratch/out" "${debs[@]}" "$scratch/zq312" -- null >"$work/autopkgtest.log" 2>&1
code=$?
cat "$work/autopkgtest.log"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
[ "$code" = 0 ] || fail "autopkgtest exit status $code"
for test in $(sed -n 's/^Tests: *//p' "$src/debian/tests/control"); do
  grep -qE "^$test +PASS" "$scratch/out/summary" || fail "$test did not pass: $(grep "^$test " "$scratch/out/summary")"
done
if [ "$failures" != 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "autopkgtest passed"
