#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# zq312ctl provision keeps its promise: every board leaves with a number of its own and exactly
# the template.  Against virtual chips: runs one after another without a ledger, two stations
# sharing one ledger (also with --wait), a run killed between a write and its ledger line, a
# read-back that failed, a board altered after numbering, boards of another series, --verify,
# the CSV file, ledgers that are no regular file or no ledger, and what a request time-out says.
# Usage: provision_ledger_test.sh <build-dir> <source-dir>
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/zq312ctl_test_setup.sh"
export PATH="$build/testing:$build/tools:$PATH" W="$work"

export SERIALS="$python $src/tests/tools/provision_views.py serials"
REPORT="$python $src/tests/tools/provision_views.py report"
# The plain validator, as a user of the schemas calls it: jsonschema.validate(document, schema).
cat >"$work/validate.py" <<'PY'
import json, sys, jsonschema
schema = json.load(open(sys.argv[1]))
text = sys.stdin.read()
documents = [l for l in text.splitlines() if l.strip()] if "--lines" in sys.argv else [text]
assert documents, "nothing to check"
for document in documents:
    jsonschema.validate(json.loads(document), schema)
PY
validate() { # what schema [--lines] < document
  "$python" "$work/validate.py" "$schemas/$2" ${3:-} >"$work/validate.out" 2>&1 \
    || fail "$1 does not match $2: $(tail -3 "$work/validate.out")"
}
expect() { # what expected-file actual-file
  cmp -s "$2" "$3" || fail "$1: expected
$(cat "$2")
got
$(cat "$3")"
}
# Every number the ledger records as put on a board, with how often.
given_twice() { # ledger
  "$python" - "$1" <<'PY'
import collections, json, sys
lines = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
done = collections.Counter(l["new_serial"] for l in lines if l["result"] in ("programmed", "repaired"))
reserved = collections.Counter(l["new_serial"] for l in lines if l["result"] == "reserved")
twice = [s for s, n in done.items() if n > 1] + [s for s, n in reserved.items() if n > 1]
print(" ".join(sorted(twice)))
PY
}
distinct_batch_serials() { # serials-file count
  "$python" - "$1" "$2" <<'PY'
import sys
serials = [line.split()[1] for line in open(sys.argv[1])]
sys.exit(not (len(serials) == int(sys.argv[2]) and len(set(serials)) == len(serials)
              and all(s.startswith("SN01") for s in serials)))
PY
}

"$virtual" --chips 1 -- "$ctl" read >"$work/board.json" || fail "cannot read a template"
# A record with another product name: what a board altered after numbering holds.
cat >"$work/alter.py" <<'PY'
import json, sys
record = json.load(sys.stdin)
record["string_table"]["product"] = "Altered board"
json.dump(record, sys.stdout, indent=2)
PY
export ALTER="$python $work/alter.py"

# --- two runs one after the other without a ledger, boards left in the fixture: the second
#     run reads the first board's record, not the serial number the bus still shows
"$virtual" --chips 2 -- bash -c '
  zq312ctl provision $W/board.json --serial-start SN0100 --path 1-1 >$W/one.txt 2>&1; echo "one $?"
  zq312ctl provision $W/board.json --serial-start SN0100 --path 1-2 >$W/two.txt 2>&1; echo "two $?"
  zq312ctl list --json --records | $SERIALS >$W/runs.serials
' >"$work/codes" 2>"$work/err"
printf 'one 0\ntwo 0\n' >"$work/want"
expect "runs one after the other ($(cat "$work/err" "$work/two.txt"))" "$work/want" "$work/codes"
printf '1-1 SN0100\n1-2 SN0101\n' >"$work/want"
expect "runs one after the other without a ledger" "$work/want" "$work/runs.serials"
grep -q "checked only against the boards on the bus" "$work/two.txt" \
  || fail "a run without a ledger does not say what its numbers were checked against: $(cat "$work/two.txt")"

# --- two stations on one PC sharing one ledger at the same time, 2 boards each; then the same
#     with one station waiting for its boards (--wait)
for round in 1 2 3; do
  "$virtual" --chips 4 -- bash -c '
    zq312ctl provision $W/board.json --serial-start SN0100 --path 1-1 --path 1-2 --log $W/shared.log \
      >$W/a.txt 2>&1 &
    a=$!
    zq312ctl provision $W/board.json --serial-start SN0100 --path 1-3 --path 1-4 --log $W/shared.log \
      >$W/b.txt 2>&1 &
    b=$!
    wait $a; echo "a $?"; wait $b; echo "b $?"
    zq312ctl list --json --records | $SERIALS >$W/stations.serials
  ' >"$work/codes" 2>"$work/err"
  printf 'a 0\nb 0\n' >"$work/want"
  expect "two stations, round $round ($(cat "$work/a.txt" "$work/b.txt"))" "$work/want" "$work/codes"
  distinct_batch_serials "$work/stations.serials" 4 \
    || fail "two stations on one ledger, round $round: $(cat "$work/stations.serials")"
  [ -z "$(given_twice "$work/shared.log")" ] || fail "the ledger gives $(given_twice "$work/shared.log") twice"
  rm -f "$work/shared.log"
done
# The waiting station starts while the other has listed the bus but numbered nothing yet (held
# there with SIGSTOP).  It starts last because under umockdev only the process that started
# last hears hotplug events.
"$virtual" --chips 2 -- bash -c '
  zq312ctl provision $W/board.json --serial-start SN0100 --path 1-1 --path 1-2 --log $W/shared.log >$W/a.txt 2>&1 &
  a=$!
  for _ in $(seq 600); do grep -q "^provision: 2 chips" $W/a.txt && break; sleep 0.02; done
  kill -STOP $a
  zq312ctl provision $W/board.json --serial-start SN0100 --wait 2 --path 1-3 --path 1-4 --log $W/shared.log \
    >$W/w.txt 2>&1 &
  w=$!
  for _ in $(seq 600); do grep -q "^provision: waiting" $W/w.txt && break; sleep 0.05; done
  kill -CONT $a
  zq312-virtual control plug 3 >/dev/null
  zq312-virtual control plug 4 >/dev/null
  wait $a; echo "a $?"
  for _ in $(seq 600); do kill -0 $w 2>/dev/null || break; sleep 0.05; done
  kill -INT $w 2>/dev/null; wait $w; echo "w $?"
  zq312ctl list --json --records | $SERIALS >$W/wait.serials
' >"$work/codes" 2>"$work/err"
printf 'a 0\nw 0\n' >"$work/want"
expect "a station waiting beside another ($(cat "$work/a.txt" "$work/w.txt"))" "$work/want" "$work/codes"
distinct_batch_serials "$work/wait.serials" 4 || fail "a station waiting beside another: $(cat "$work/wait.serials")"
[ -z "$(given_twice "$work/shared.log")" ] || fail "the ledger gives $(given_twice "$work/shared.log") twice"
validate "the shared ledger" zq312ctl-provision-log.schema.json --lines <"$work/shared.log"

# --- a run killed between a write and its ledger line: the number stays taken, and a rerun
#     writes that board again keeping its number
"$virtual" --chips 2 -- bash -c '
  zq312-virtual control nak 1 1 all in after 2 >/dev/null # the read-back never answers
  zq312ctl provision $W/board.json --serial-start SN0100 --log $W/killed.log >/dev/null 2>&1 &
  tool=$!
  for _ in $(seq 600); do grep -q "\"reserved\"" $W/killed.log 2>/dev/null && break; sleep 0.05; done
  sleep 0.5 # the write goes out; the read-back waits 1 s for its time-out
  kill -KILL $tool; wait $tool 2>/dev/null
  zq312-virtual control clear 1 >/dev/null
  zq312ctl list --json --records | $SERIALS >$W/killed.serials
  zq312ctl provision $W/board.json --serial-start SN0100 --path 1-2 --log $W/killed.log --json >$W/other.json
  echo "other $?"
  zq312ctl provision $W/board.json --serial-start SN0100 --log $W/killed.log --json >$W/rerun.json; echo "rerun $?"
  zq312ctl list --json --records | $SERIALS >$W/rerun.serials
' >"$work/codes" 2>"$work/err"
printf '1-1 SN0100\n1-2 ZQ0002\n' >"$work/want"
expect "the killed run wrote the first board" "$work/want" "$work/killed.serials"
printf 'other 0\nrerun 0\n' >"$work/want"
expect "runs after the kill ($(cat "$work/err"))" "$work/want" "$work/codes"
$REPORT <"$work/other.json" >"$work/got"
echo "1-2 ZQ0002 SN0101 programmed ZQ_SUCCESS" >"$work/want"
expect "a number reserved by a killed run is never given again" "$work/want" "$work/got"
$REPORT <"$work/rerun.json" >"$work/got"
printf '1-1 SN0100 SN0100 repaired ZQ_SUCCESS\n1-2 SN0101 None skipped ZQ_SUCCESS\n' >"$work/want"
expect "the rerun after the kill" "$work/want" "$work/got"
validate "provision --json after a kill" zq312ctl-provision.schema.json <"$work/rerun.json"

# --- a read-back that failed stays failed, and the rerun programs that board
"$virtual" --chips 2 -- bash -c '
  zq312-virtual control nak 1 1 1 in after 2 >/dev/null
  zq312ctl provision $W/board.json --serial-start SN0100 --log $W/readback.log --json >$W/first.json 2>$W/first.err
  echo "first $?"
  zq312ctl provision $W/board.json --serial-start SN0100 --log $W/readback.log --json >$W/second.json; echo "second $?"
  zq312ctl provision $W/board.json --serial-start SN0100 --log $W/readback.log --json >$W/third.json; echo "third $?"
' >"$work/codes" 2>"$work/err"
printf 'first 1\nsecond 0\nthird 0\n' >"$work/want"
expect "a failed read-back and its reruns ($(cat "$work/err" "$work/first.err"))" "$work/want" "$work/codes"
$REPORT <"$work/first.json" >"$work/got"
printf '1-1 ZQ0001 SN0100 failed ZQ_TIMED_OUT\n1-2 ZQ0002 SN0101 programmed ZQ_SUCCESS\n' >"$work/want"
expect "the failed read-back" "$work/want" "$work/got"
$REPORT <"$work/second.json" >"$work/got"
printf '1-1 SN0100 SN0100 repaired ZQ_SUCCESS\n1-2 SN0101 None skipped ZQ_SUCCESS\n' >"$work/want"
expect "the rerun programs the board whose read-back failed" "$work/want" "$work/got"
$REPORT <"$work/third.json" >"$work/got"
printf '1-1 SN0100 None skipped ZQ_SUCCESS\n1-2 SN0101 None skipped ZQ_SUCCESS\n' >"$work/want"
expect "a third run finds both boards done" "$work/want" "$work/got"
grep -q '"new_serial":"SN0100","result":"failed","status":"ZQ_TIMED_OUT"' "$work/readback.log" \
  || fail "the ledger does not keep the failed read-back: $(cat "$work/readback.log")"

# --- a board altered after numbering: --verify finds it, the rerun repairs it keeping its
#     number; boards numbered in another series are left alone unless --renumber
"$virtual" --chips 3 -- bash -c '
  zq312ctl provision $W/board.json --serial-start SN0100 --log $W/alter.log --path 1-1 --path 1-2 >/dev/null
  zq312ctl read --path 1-1 | $ALTER >$W/held.json
  zq312ctl write $W/held.json --path 1-1 >/dev/null
  zq312ctl provision $W/board.json --serial-start SN0100 --log $W/alter.log --path 1-1 --path 1-2 --verify --json \
    >$W/verify.json 2>/dev/null; echo "verify $?"
  zq312ctl provision $W/board.json --serial-start SN0100 --log $W/alter.log --path 1-3 --verify --json \
    >$W/verify3.json 2>/dev/null; echo "verify3 $?"
  zq312ctl provision $W/board.json --serial-start SN0100 --log $W/alter.log --json >$W/repair.json 2>/dev/null
  echo "repair $?"
  zq312ctl provision $W/board.json --serial-start SN0100 --log $W/alter.log --verify >$W/verified.txt 2>&1
  echo "verified $?"
  zq312ctl diff $W/board.json chip:path=1-1 --json >$W/diff.json
  zq312ctl provision $W/board.json --serial-start SN0200 --log $W/alter.log --json >$W/series.json 2>/dev/null
  echo "series $?"
  zq312ctl list --json --records | $SERIALS >$W/series.serials
  zq312ctl provision $W/board.json --serial-start SN0200 --log $W/alter.log --renumber --json >$W/renumber.json
  echo "renumber $?"
  zq312ctl list --json --records | $SERIALS >$W/renumber.serials
' >"$work/codes" 2>"$work/err"
printf 'verify 5\nverify3 5\nrepair 0\nverified 0\nseries 5\nrenumber 0\n' >"$work/want"
expect "altered board, --verify and series ($(cat "$work/err"))" "$work/want" "$work/codes"
$REPORT <"$work/verify.json" >"$work/got"
printf '1-1 SN0100 None failed RECORD_DIFFERS\n1-2 SN0101 None verified ZQ_SUCCESS\n' >"$work/want"
expect "--verify of an altered board" "$work/want" "$work/got"
validate "provision --verify --json" zq312ctl-provision.schema.json <"$work/verify.json"
$REPORT <"$work/verify3.json" >"$work/got"
echo "1-3 ZQ0003 None failed SERIAL_DIFFERS" >"$work/want"
expect "--verify of a board never numbered" "$work/want" "$work/got"
$REPORT <"$work/repair.json" >"$work/got"
printf '1-1 SN0100 SN0100 repaired ZQ_SUCCESS\n1-2 SN0101 None skipped ZQ_SUCCESS\n1-3 ZQ0003 SN0102 programmed ZQ_SUCCESS\n' \
  >"$work/want"
expect "the rerun repairs the altered board" "$work/want" "$work/got"
grep -q "string_table.product" "$work/repair.json" || fail "the repair does not say what differed: $(cat "$work/repair.json")"
grep -q "3 verified" "$work/verified.txt" || fail "--verify after the repair: $(cat "$work/verified.txt")"
"$python" -c 'import json,sys; d=json.load(open(sys.argv[1])); sys.exit([c["path"] for c in d["changes"]] != ["string_table.serial_number"])' \
  "$work/diff.json" || fail "the repaired board holds more than the template and its serial: $(cat "$work/diff.json")"
$REPORT <"$work/series.json" >"$work/got"
printf '1-1 SN0100 None kept OTHER_SERIES\n1-2 SN0101 None kept OTHER_SERIES\n1-3 SN0102 None kept OTHER_SERIES\n' \
  >"$work/want"
expect "boards of another series are left alone" "$work/want" "$work/got"
printf '1-1 SN0100\n1-2 SN0101\n1-3 SN0102\n' >"$work/want"
expect "records after a batch of another series" "$work/want" "$work/series.serials"
printf '1-1 SN0200\n1-2 SN0201\n1-3 SN0202\n' >"$work/want"
expect "records after --renumber" "$work/want" "$work/renumber.serials"

# --- the CSV file for a label printer and what the ledger tells about template and station
"$virtual" --chips 2 -- bash -c '
  zq312ctl provision $W/board.json --serial-start SN0100 --log $W/csv.log --csv $W/labels.csv --station line-7 \
    >/dev/null 2>&1; echo "csv $?"
' >"$work/codes" 2>"$work/err"
echo "csv 0" >"$work/want"
expect "--csv ($(cat "$work/err"))" "$work/want" "$work/codes"
sha=$(sha256sum "$work/board.json" | cut -d' ' -f1)
tr -d '\r' <"$work/labels.csv" | sed -E 's/,[0-9T:.-]+Z,/,TIME,/' >"$work/got"
printf 'path,old_serial,new_serial,result,status,time,template_sha256\n1-1,ZQ0001,SN0100,programmed,ZQ_SUCCESS,TIME,%s\n1-2,ZQ0002,SN0101,programmed,ZQ_SUCCESS,TIME,%s\n' \
  "$sha" "$sha" >"$work/want"
expect "the CSV file" "$work/want" "$work/got"
"$python" - "$work/csv.log" "$sha" <<'PY' || fail "ledger lines: $(cat "$work/csv.log")"
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
assert [l["result"] for l in lines] == ["reserved", "programmed", "reserved", "programmed"], lines
assert all(l["template_sha256"] == sys.argv[2] and l["station"] == "line-7" and l["tool_version"] for l in lines)
PY

# --- ledgers that are no regular file are refused at once, nothing is touched; so is a file
#     that is no ledger.  Ctrl-C while another run holds the ledger ends the wait.
mkfifo "$work/fifo"
head -c 70000 /dev/zero | tr '\0' x >"$work/long.log"
limit=
ldd "$ctl" | grep -q asan || limit="ulimit -v 4000000;" # an unbounded read ends there, not in the machine
"$virtual" --chips 1 -- bash -c "
  run() { want=\$1; shift; ( $limit timeout -k 5 20 zq312ctl provision \$W/board.json --serial-start SN0100 \"\$@\" \
            >\$W/out 2>\$W/err ); got=\$?
          [ \$got = \$want ] || echo \"FAIL: provision \$*: exit \$got, expected \$want: \$(head -c 300 \$W/err)\"
          grep -q 'no chip was touched' \$W/err || echo \"FAIL: provision \$*: \$(head -c 300 \$W/err)\"; }
  run 6 --log /dev/zero
  run 6 --log /dev/full
  run 6 --log \$W/fifo
  ( timeout -k 5 20 zq312ctl provision \$W/board.json --serial-start SN0100 --log /dev/stderr 2>&1 >/dev/null
    echo \$? >\$W/pipe.code ) | cat >\$W/pipe.err
  [ \"\$(cat \$W/pipe.code)\" = 6 ] && grep -q 'is a FIFO' \$W/pipe.err \
    || echo \"FAIL: --log /dev/stderr on a pipe: exit \$(cat \$W/pipe.code): \$(head -c 300 \$W/pipe.err)\"
  run 6 --log \$W
  run 4 --log \$W/long.log
  $python -c 'import fcntl, sys, time
f = open(sys.argv[1], \"a\"); fcntl.flock(f, fcntl.LOCK_EX); open(sys.argv[2], \"w\").close(); time.sleep(60)' \\
    \$W/held.log \$W/held.mark & holder=\$!
  for _ in \$(seq 600); do [ -e \$W/held.mark ] && break; sleep 0.05; done
  zq312ctl provision \$W/board.json --serial-start SN0100 --log \$W/held.log >\$W/held.txt 2>&1 & tool=\$!
  sleep 0.5
  kill -INT \$tool
  for _ in \$(seq 40); do kill -0 \$tool 2>/dev/null || break; sleep 0.05; done
  kill -0 \$tool 2>/dev/null && { echo 'FAIL: Ctrl-C does not end the wait for the ledger'; kill -KILL \$tool; }
  wait \$tool; echo \"held \$?\"
  kill \$holder; wait \$holder 2>/dev/null
  zq312ctl list --json --records | \$SERIALS
" >"$work/refusals" 2>&1
while read -r line; do fail "${line#FAIL: }"; done < <(grep FAIL "$work/refusals")
grep -v FAIL "$work/refusals" >"$work/got"
printf 'held 130\n1-1 ZQ0001\n' >"$work/want"
expect "records after the refused ledgers" "$work/want" "$work/got"

# --- a request to the chip that times out says the chip did not answer, and names no --timeout
#     (read, mem and provision have none)
"$virtual" --chips 1 -- bash -c '
  check() { request=$1; shift
            zq312-virtual control nak 1 $request 1 >/dev/null
            zq312ctl "$@" >/dev/null 2>$W/timeout.err
            zq312-virtual control clear 1 >/dev/null
            grep -q "ZQ_TIMED_OUT: the chip did not answer the request" $W/timeout.err && ! grep -q -- --timeout $W/timeout.err \
              || echo "FAIL: $* after a request timed out: $(cat $W/timeout.err)"; }
  check 1 read
  check 1 write $W/board.json
  check 3 mem read 0x1000 4
  check 1 provision $W/board.json --serial-start SN0100
' >"$work/timeouts" 2>&1
while read -r line; do fail "${line#FAIL: }"; done < <(grep FAIL "$work/timeouts")

if [ "$failures" != 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "zq312ctl provision ledger passed"
