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
# A stall on bulk IN: the stream that meets it fails and names the stall; the next stream clears
# the endpoint's halt and works.
"$virtual" --chips 1 --pattern -- sh -c '
  ctl=$1 work=$2 virtual=$3
  "$virtual" control stall 1 0x85 >/dev/null
  "$ctl" stream --bytes 100000 --output "$work/stalled.bin" 2>"$work/stalled.err"
  echo $? >"$work/stalled.code"
  "$ctl" stream --bytes 100000 --output "$work/after.bin" 2>"$work/after.err"
  echo $? >"$work/after.code"
' sh "$ctl" "$work" "$virtual"
[ "$(cat "$work/stalled.code")" = 1 ] && grep -q "ZQ_STALLED: the chip refused (stalled)" "$work/stalled.err" ||
  { echo "stream meeting a stall: exit $(cat "$work/stalled.code")"; cat "$work/stalled.err"; exit 1; }
[ "$(cat "$work/after.code")" = 0 ] && [ "$(stat -c %s "$work/after.bin")" = 100000 ] ||
  { echo "stream after a stall: exit $(cat "$work/after.code")"; cat "$work/after.err"; exit 1; }

# Two programs, one chip: while the first streams, a second is refused (the chip is in use by
# another program) and the first one's data comes back whole.  The first moves enough data to be
# still running when its first progress line appears (about a second in).
"$virtual" --chips 1 -- sh -c '
  ctl=$1 work=$2
  "$ctl" loopback --mib 512 --progress >"$work/first.out" 2>"$work/first.err" & first=$!
  for i in $(seq 1 400); do [ -s "$work/first.err" ] && break; sleep 0.05; done
  "$ctl" stream --bytes 1000 --output "$work/second.bin" 2>"$work/second.err"
  echo $? >"$work/second.code"
  wait $first
  echo $? >"$work/first.code"
' sh "$ctl" "$work"
[ "$(cat "$work/second.code")" = 1 ] || { echo "second program: exit $(cat "$work/second.code")"; cat "$work/second.err"; exit 1; }
grep -q "in use by another program" "$work/second.err" || { echo "second program:"; cat "$work/second.err"; exit 1; }
[ "$(cat "$work/first.code")" = 0 ] && grep -q '^loopback: 512 MiB verified' "$work/first.out" ||
  { echo "first program: exit $(cat "$work/first.code")"; cat "$work/first.out" "$work/first.err"; exit 1; }

# A loopback ended by Ctrl-C (once, or twice: then at once) leaves data in the chip's FIFO; the
# next loopback drops it first and verifies.  Every program ends within its time: one whose
# process died in the middle of a transfer once left the emulation waiting on it for good, and
# the next program hung in an ioctl.
"$virtual" --chips 1 -- bash -c '
  ctl=$1 work=$2
  ends_within() { # pid seconds
    for t in $(seq 1 $(($2 * 10))); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
    kill -9 "$1"; return 1
  }
  for round in 1 2 3 4 5 6 7 8; do
    "$ctl" loopback --mib 1024 >/dev/null 2>&1 & first=$!
    sleep "0.$((round * 3 % 10))"
    kill -INT $first
    [ $((round % 2)) = 0 ] && kill -INT $first 2>/dev/null
    ends_within $first 30 || { echo "round $round: the interrupted loopback hung"; exit 1; }
    wait $first
    "$ctl" loopback --mib 8 >"$work/next.out" 2>"$work/next.err" & next=$!
    ends_within $next 60 || { echo "round $round: the next loopback hung"; exit 1; }
    wait $next || { echo "round $round: the next loopback failed: $?"; cat "$work/next.err"; exit 1; }
  done
' sh "$ctl" "$work" || exit 1

# Without a chip it fails with a message, not a hang.
! "$virtual" --chips 0 -- "$ctl" loopback --mib 1 2>/dev/null
echo "fifo commands passed"
