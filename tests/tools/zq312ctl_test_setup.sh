# SPDX-License-Identifier: MIT
# Sourced by the zq312ctl shell tests with their arguments <build-dir> <source-dir>: the
# programs and schemas, a scratch directory removed at exit, and fail(), which counts failures.
build="$1"; src="$2"
ctl="$build/tools/zq312ctl"
virtual="$build/testing/zq312-virtual"
schemas="$src/tools/schemas"
python=/usr/bin/python3
[ -x "$python" ] || python=python3
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
