#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# zq312ctl loopback and stream against a virtual chip.  Usage: fifo_commands_test.sh <build-dir>
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
virtual="$build/testing/zq312-virtual"
ctl="$build/tools/zq312ctl"

out="$("$virtual" --chips 1 -- "$ctl" loopback --mib 3 2>/dev/null)"
echo "$out" | grep -q '^loopback: 3 MiB verified' || { echo "loopback did not verify: $out"; exit 1; }

# With the IN side streaming a counting pattern, stream writes exactly that pattern.
"$virtual" --chips 1 --pattern -- "$ctl" stream --bytes 2500000 --output "$work/stream.bin" 2>/dev/null
[ "$(stat -c %s "$work/stream.bin")" = 2500000 ] || { echo "stream wrote $(stat -c %s "$work/stream.bin") bytes"; exit 1; }
python3 - "$work/stream.bin" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
bad = next((i for i, b in enumerate(data) if b != i % 256), None)
sys.exit(f"pattern broken at byte {bad}" if bad is not None else 0)
PY
# Without a chip it fails with a message, not a hang.
! "$virtual" --chips 0 -- "$ctl" loopback --mib 1 2>/dev/null
echo "fifo commands passed"
