# SPDX-License-Identifier: MIT
# Sourced by the launcher's shell tests: the launcher under test and a private TMPDIR, removed
# at exit, where the emulation's temporary directories land.  Expects $1 to be the build dir.
build="$1"
virtual="$build/testing/zq312-virtual"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp"
export TMPDIR="$work/tmp"

fail() { echo "FAIL: $*"; exit 1; }
