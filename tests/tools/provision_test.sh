#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# zq312ctl provision against 3 to 6 virtual chips: what is refused before any chip is touched,
# a batch in the order of the USB paths with --json and --log checked against their schemas,
# a rerun that skips the numbered chips, numbers never given twice, a chip unplugged during the
# batch and one that does not answer, --wait with boards plugged one after another, and Ctrl-C.
# Usage: provision_test.sh <build-dir> <source-dir>
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/zq312ctl_test_setup.sh"
export PATH="$build/testing:$build/tools:$PATH" W="$work"

schema_check() { # what schema [--lines] < document
  "$python" "$src/tests/tools/check_json_schema.py" "$schemas" "$2" ${3:-} || fail "$1 does not match $2"
}
export SERIALS="$python $src/tests/tools/provision_views.py serials"
REPORT="$python $src/tests/tools/provision_views.py report"
expect() { # what expected-file actual-file
  cmp -s "$2" "$3" || fail "$1: expected
$(cat "$2")
got
$(cat "$3")"
}

"$virtual" --chips 1 -- "$ctl" read >"$work/board.json" || fail "cannot read a template"
"$virtual" --chips 1 -- "$ctl" read --format raw -o "$work/board.bin" || fail "cannot read a raw template"
sed '0,/"max_power_ss": /s//"max_power_ss": 9,\n    "max_power_ss": /' "$work/board.json" >"$work/twice.json"
printf 'hello' >"$work/notes.txt"

# --- refused before any chip is touched: usage 2, not a record 4, no such chip 3
"$virtual" --chips 3 -- bash -c '
  run() { want=$1; shift; zq312ctl provision "$@" >$W/out 2>$W/err; got=$?
          [ $got = $want ] || echo "FAIL: provision $*: exit $got, expected $want: $(cat $W/err)"; }
  run 2 $W/board.json --serial-start SN
  run 2 $W/board.json --serial-start SNXXXXXXXXXXXXXXXXXXXXXXXXXX0100
  run 2 $W/board.json --serial-start "SN 0100"
  run 4 $W/notes.txt --serial-start SN0100 --log $W/refused.log
  grep -q "no chip was touched" $W/err || echo "FAIL: not a record: $(cat $W/err)"
  run 4 $W/twice.json --serial-start SN0100
  grep -q "given twice" $W/err || echo "FAIL: duplicate key: $(cat $W/err)"
  run 3 $W/board.json --serial-start SN0100 --path 1-9 --log $W/refused.log
  grep -q "no chip at USB path 1-9" $W/err || echo "FAIL: --path 1-9: $(cat $W/err)"
  zq312ctl list --json --records | $SERIALS
' >"$work/refusals" 2>&1
while read -r line; do fail "${line#FAIL: }"; done < <(grep FAIL "$work/refusals")
printf '1-1 ZQ0001\n1-2 ZQ0002\n1-3 ZQ0003\n' >"$work/want"
grep -v FAIL "$work/refusals" >"$work/got"
expect "records after the refusals" "$work/want" "$work/got"
[ -e "$work/refused.log" ] && fail "a refused batch created its log"
"$virtual" --chips 0 -- "$ctl" provision "$work/board.json" --serial-start SN0100 2>"$work/err"
[ $? = 3 ] || fail "no chip: exit code not 3"

# --- a batch on two buses, in path order; a rerun skips; a new chip gets the next number; the
#     log keeps numbers of boards that left from being given again
"$virtual" --chips 5 --buses 2 -- bash -c '
  zq312ctl provision $W/board.bin --serial-start SN0100 --json --log $W/batch.log >$W/first.json; echo "first $?"
  zq312ctl list --json --records | $SERIALS >$W/first.serials
  for path in 1-1 1-2 1-3 2-1 2-2; do
    zq312ctl diff $W/board.json chip:path=$path --json >$W/diff.$path
  done
  zq312ctl provision $W/board.json --serial-start SN0100 --json --log $W/batch.log >$W/rerun.json; echo "rerun $?"
  zq312-virtual control plug 6 >/dev/null
  zq312ctl provision $W/board.json --serial-start SN0100 --dry-run --json >$W/dry.json; echo "dry $?"
  zq312ctl list --json --records | $SERIALS >$W/dry.serials
  zq312ctl provision - --serial-start SN0100 --log $W/batch.log <$W/board.json >$W/third.txt; echo "third $?"
  for n in 1 2 3; do zq312-virtual control unplug $n >/dev/null; done
  zq312-virtual control plug 7 >/dev/null
  zq312ctl provision $W/board.json --serial-start SN0100 --log $W/batch.log --json >$W/fourth.json; echo "fourth $?"
  zq312ctl list --json --records | $SERIALS >$W/final.serials
' >"$work/codes" 2>"$work/err"
printf 'first 0\nrerun 0\ndry 0\nthird 0\nfourth 0\n' >"$work/want"
expect "exit codes of the batches ($(cat "$work/err"))" "$work/want" "$work/codes"
schema_check "provision --json" zq312ctl-provision.schema.json <"$work/first.json"
$REPORT <"$work/first.json" >"$work/got"
cat >"$work/want" <<'EOF'
1-1 ZQ0001 SN0100 programmed ZQ_SUCCESS
1-2 ZQ0003 SN0101 programmed ZQ_SUCCESS
1-3 ZQ0005 SN0102 programmed ZQ_SUCCESS
2-1 ZQ0002 SN0103 programmed ZQ_SUCCESS
2-2 ZQ0004 SN0104 programmed ZQ_SUCCESS
EOF
expect "the batch in path order" "$work/want" "$work/got"
printf '1-1 SN0100\n1-2 SN0101\n1-3 SN0102\n2-1 SN0103\n2-2 SN0104\n' >"$work/want"
expect "records after the batch" "$work/want" "$work/first.serials"
for path in 1-1 1-2 1-3 2-1 2-2; do # the template went on whole; only the serial number differs
  "$python" -c 'import json,sys; d=json.load(open(sys.argv[1])); sys.exit([c["path"] for c in d["changes"]] != ["string_table.serial_number"])' \
    "$work/diff.$path" || fail "chip $path holds more than the template and its serial: $(cat "$work/diff.$path")"
done
$REPORT <"$work/rerun.json" >"$work/got"
cat >"$work/want" <<'EOF'
1-1 SN0100 None skipped ZQ_SUCCESS
1-2 SN0101 None skipped ZQ_SUCCESS
1-3 SN0102 None skipped ZQ_SUCCESS
2-1 SN0103 None skipped ZQ_SUCCESS
2-2 SN0104 None skipped ZQ_SUCCESS
EOF
expect "the rerun skips every numbered chip" "$work/want" "$work/got"
grep -q '1-1 ZQ0001 SN0100 programmed' <($REPORT <"$work/dry.json") && fail "dry run reported writing"
grep -qx '2-3 ZQ0006 SN0105 planned ZQ_SUCCESS' <($REPORT <"$work/dry.json") \
  || fail "dry run plan: $($REPORT <"$work/dry.json")"
grep -qx '2-3 ZQ0006' "$work/dry.serials" || fail "the dry run wrote chip 6: $(cat "$work/dry.serials")"
grep -qE '^2-3 +ZQ0006 +SN0105 +programmed +ZQ_SUCCESS$' "$work/third.txt" \
  || fail "the new chip: $(cat "$work/third.txt")"
grep -q 'provision: 1 programmed, 5 skipped' "$work/third.txt" || fail "summary: $(cat "$work/third.txt")"
# SN0100 to SN0102 left the bus with their boards, but the log remembers them.
grep -qx '1-4 SN0106' "$work/final.serials" || fail "a number of the log was given again: $(cat "$work/final.serials")"
schema_check "provision --log" zq312ctl-provision-log.schema.json --lines <"$work/batch.log"
[ "$(grep -c '"result":"programmed"' "$work/batch.log")" = 7 ] || fail "log: $(cat "$work/batch.log")"

# --- a chip that does not answer and one unplugged during the batch fail; the others are done
"$virtual" --chips 6 -- bash -c '
  zq312-virtual control nak 6 1 all >/dev/null
  zq312ctl provision $W/board.json --serial-start SN0100 --log $W/fault.log >$W/fault.txt 2>$W/fault.err &
  tool=$!
  for _ in $(seq 600); do grep -q "^provision: 6 chips" $W/fault.txt && break; sleep 0.05; done
  zq312-virtual control unplug 3 >/dev/null
  wait $tool; echo $? >$W/fault.code
  zq312ctl list --json --records | $SERIALS >$W/fault.serials
' 2>"$work/err"
[ "$(cat "$work/fault.code")" = 1 ] || fail "faults: exit code $(cat "$work/fault.code"): $(cat "$work/fault.err")"
grep -qE '^1-3 .* failed +ZQ_DEVICE_GONE' "$work/fault.txt" || fail "unplugged chip: $(cat "$work/fault.txt")"
grep -qE '^1-6 +\? +- +failed +ZQ_' "$work/fault.txt" || fail "chip that does not answer: $(cat "$work/fault.txt")"
grep -q "1-6: cannot read the record" "$work/fault.err" || fail "no message for 1-6: $(cat "$work/fault.err")"
grep -q 'provision: 4 programmed, 2 failed' "$work/fault.txt" || fail "summary: $(cat "$work/fault.txt")"
# The four others hold distinct serial numbers of the batch, rising with their paths.
"$python" - "$work/fault.serials" <<'PY' || fail "the other chips: $(cat "$work/fault.serials")"
import sys
lines = dict(line.split() for line in open(sys.argv[1]))
done = [lines[p] for p in ("1-1", "1-2", "1-4", "1-5")]
assert all(s.startswith("SN01") for s in done) and done == sorted(set(done)), done
PY
schema_check "provision --log with failures" zq312ctl-provision-log.schema.json --lines <"$work/fault.log"

# --- the batch's numbers run out: the chips beyond them fail with exit code 2
"$virtual" --chips 3 -- "$ctl" provision "$work/board.json" --serial-start SN98 >"$work/out" 2>"$work/err"
[ $? = 2 ] || fail "numbers used up: exit code not 2: $(cat "$work/err")"
grep -qE '^1-3 .* failed +NUMBERS_USED_UP' "$work/out" || fail "numbers used up: $(cat "$work/out")"

# --- --wait: boards plugged one after another; a numbered board plugged again is skipped
"$virtual" --chips 0 -- bash -c '
  zq312ctl provision $W/board.json --serial-start SN0100 --wait 3 --json --log $W/wait.log >$W/wait.json 2>$W/wait.err &
  tool=$!
  # Result lines only: each number is recorded as reserved before its write goes out.
  lines() { cat $W/wait.log 2>/dev/null | grep -v "\"result\": *\"reserved\"" | grep -c .; }
  until_lines() { for _ in $(seq 600); do [ "$(lines)" -ge $1 ] && return; sleep 0.05; done; echo "no line $1" >&2; }
  zq312-virtual control plug 1 >/dev/null; until_lines 1
  zq312-virtual control replug 1 >/dev/null; until_lines 2
  zq312-virtual control plug 2 >/dev/null; until_lines 3
  zq312-virtual control plug 3 >/dev/null
  wait $tool; echo $? >$W/wait.code
' 2>"$work/err"
[ "$(cat "$work/wait.code")" = 0 ] || fail "--wait 3: exit code $(cat "$work/wait.code"): $(cat "$work/wait.err" "$work/err")"
schema_check "provision --wait --json" zq312ctl-provision.schema.json <"$work/wait.json"
$REPORT <"$work/wait.json" >"$work/got"
cat >"$work/want" <<'EOF'
1-1 ZQ0001 SN0100 programmed ZQ_SUCCESS
1-1 SN0100 None skipped ZQ_SUCCESS
1-2 ZQ0002 SN0101 programmed ZQ_SUCCESS
1-3 ZQ0003 SN0102 programmed ZQ_SUCCESS
EOF
expect "--wait with boards plugged one after another" "$work/want" "$work/got"
grep -qE '^1-2 +ZQ0002 +SN0101 +programmed' "$work/wait.err" || fail "--wait --json shows no progress: $(cat "$work/wait.err")"

# --- Ctrl-C: between boards of a --wait N (exit 130, summary), the normal end of a --wait
#     without N (exit 0), and during a batch (exit 130, nothing written)
"$virtual" --chips 0 -- bash -c '
  zq312ctl provision $W/board.json --serial-start SN0100 --wait 5 --log $W/int.log >$W/int.txt 2>&1 &
  tool=$!
  zq312-virtual control plug 1 >/dev/null
  for _ in $(seq 600); do [ -s $W/int.log ] && break; sleep 0.05; done
  kill -INT $tool; wait $tool; echo $? >$W/int.code
  zq312ctl provision $W/board.json --serial-start SN0100 --wait >$W/open.txt 2>&1 &
  tool=$!
  for _ in $(seq 600); do grep -q "skipped" $W/open.txt && break; sleep 0.05; done
  kill -INT $tool; wait $tool; echo $? >$W/open.code
'
[ "$(cat "$work/int.code")" = 130 ] || fail "Ctrl-C during --wait 5: exit code $(cat "$work/int.code")"
grep -q 'provision: 1 programmed, 4 not reached (stopped by Ctrl-C)' "$work/int.txt" || fail "summary: $(cat "$work/int.txt")"
[ "$(cat "$work/open.code")" = 0 ] || fail "Ctrl-C ending --wait: exit code $(cat "$work/open.code"): $(cat "$work/open.txt")"
"$virtual" --chips 3 -- bash -c '
  zq312-virtual control nak 2 1 all >/dev/null
  zq312ctl provision $W/board.json --serial-start SN0100 >$W/stop.txt 2>&1 &
  tool=$!
  for _ in $(seq 600); do grep -q "^provision: 3 chips" $W/stop.txt && break; sleep 0.05; done
  kill -INT $tool; wait $tool; echo $? >$W/stop.code
  zq312-virtual control clear 2 >/dev/null
  zq312ctl list --json --records | $SERIALS >$W/stop.serials
'
[ "$(cat "$work/stop.code")" = 130 ] || fail "Ctrl-C during a batch: exit code $(cat "$work/stop.code"): $(cat "$work/stop.txt")"
grep -q 'not reached (stopped by Ctrl-C)' "$work/stop.txt" || fail "summary: $(cat "$work/stop.txt")"
printf '1-1 ZQ0001\n1-2 ZQ0002\n1-3 ZQ0003\n' >"$work/want"
expect "records after Ctrl-C during the survey" "$work/want" "$work/stop.serials"

if [ "$failures" != 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "zq312ctl provision passed"
