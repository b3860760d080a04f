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
source "$(dirname "$0")/installed_packages.sh"
claim_machine autopkgtest
scratch="$(mktemp -d)"
cleanup() { dpkg --purge $packages >/dev/null 2>&1; rm -rf "$scratch"; }
trap cleanup EXIT

find_debs "$work"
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
