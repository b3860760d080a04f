#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# zq312ctl against a virtual chip: read the record as JSON, change one field, write it back,
# read it again; only that field may differ.  Usage: record_round_trip_test.sh <build-dir>
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/testing/zq312-virtual" --chips 1 -- bash -c '
  set -e
  ctl="'"$build"'/tools/zq312ctl"
  "$ctl" read --index 0 --output before.json
  "$ctl" read --serial ZQ0001 --output before.bin
  sed "s/\"vendor_id\": \"0x1209\"/\"vendor_id\": \"0x1d50\"/" before.json > edited.json
  "$ctl" write --index 0 edited.json
  "$ctl" read --index 0 --output after.json
  "$ctl" read --index 0 --output after.bin
  ! "$ctl" write --index 0 /nonexistent.bin 2>/dev/null
'
[ "$(stat -c %s before.bin)" = 4064 ] || { echo "raw record is not 4064 bytes"; exit 1; }
diff before.json after.json > changes.txt || true
[ "$(grep -c '^[<>]' changes.txt)" = 2 ] || { echo "unexpected changes:"; cat changes.txt; exit 1; }
grep -qi '> *"vendor_id": "0x1d50"' changes.txt || { echo "vendor id not written"; cat changes.txt; exit 1; }
# Byte level: exactly the two bytes of the vendor id changed.
[ "$(cmp -l before.bin after.bin | wc -l)" = 2 ] || { echo "raw records differ in other bytes"; cmp -l before.bin after.bin; exit 1; }
echo "record round trip passed"
