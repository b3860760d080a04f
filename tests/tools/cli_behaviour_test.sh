#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# zq312ctl as a user and a script meet it: help and version on standard output, documented exit
# codes, every output checked (a full disk, a closed pipe), --json against the schemas, Ctrl-C
# with a summary, progress never as carriage returns in a log, the library's log with --debug.
# Usage: cli_behaviour_test.sh <build-dir> <source-dir>
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/zq312ctl_test_setup.sh"

# run CODE WHAT COMMAND...: the command's exit code must be CODE; its output lands in out/err.
run() {
  local want="$1" what="$2"; shift 2
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  [ "$got" = "$want" ] || fail "$what: exit code $got, expected $want; stderr: $(head -c 600 "$work/err")"
}
err_has() { grep -qF -- "$2" "$work/err" || fail "$1: stderr lacks '$2': $(head -c 600 "$work/err")"; }
schema_check() { # what schema [--lines] < document
  "$python" "$src/tests/tools/check_json_schema.py" "$schemas" "$2" ${3:-} || fail "$1 does not match $2"
}

# --- help and version: standard output, exit code 0, nothing on standard error
for args in "--help" "-h" "help" "help read" "help gpio set" "help help" "read --help" "mem write --help" "--help-all" "--version" "-V"; do
  run 0 "zq312ctl $args" "$ctl" $args
  [ -s "$work/out" ] || fail "zq312ctl $args printed nothing"
  [ -s "$work/err" ] && fail "zq312ctl $args wrote to stderr: $(cat "$work/err")"
done
for flag in --version -V; do
  run 0 "$flag" "$ctl" "$flag"
  grep -q '^zq312ctl [0-9]' "$work/out" && grep -q '^libzq312 [0-9]' "$work/out" && grep -q '^libusb 1\.' "$work/out" \
    || fail "$flag: $(cat "$work/out")"
done

# --- usage errors: exit code 2, the message names the option or argument
run 2 "no command" "$ctl"
run 2 "--index abc" "$ctl" read --index abc;        err_has "--index abc" "--index"
run 2 "--index -1" "$ctl" read --index -1;          err_has "--index -1" "--index"
run 2 "read FILE" "$ctl" read FILE;                 err_has "read FILE" "FILE"
run 2 "--mib -1" "$ctl" loopback --mib -1;          err_has "--mib -1" "--mib"
run 2 "--mib huge" "$ctl" loopback --mib 99999999999999999999; err_has "--mib huge" "--mib"
run 2 "--timeout 0" "$ctl" stream --timeout 0;      err_has "--timeout 0" "--timeout"
run 2 "unknown command" "$ctl" frobnicate
# An empty file name is a mistake, never standard output.
run 2 "read --output ''" "$virtual" --chips 1 -- "$ctl" read --output ''; err_has "read --output ''" "--output"
[ -s "$work/out" ] && fail "read --output '' wrote to standard output"
# Binary data is not sent to a terminal: script(1) gives the tool one.
if command -v script >/dev/null; then
  script -qec "$virtual --chips 1 -- $ctl read --format raw" /dev/null >"$work/tty" 2>&1
  grep -q "binary" "$work/tty" || fail "raw record to a terminal was not refused: $(head -c 300 "$work/tty")"
fi

# --- no chip: exit code 3
run 3 "no chip" "$virtual" --chips 0 -- "$ctl" read;  err_has "no chip" "no ZQ312 chip found"
run 3 "index beyond" "$virtual" --chips 1 -- "$ctl" info --index 4

# --- input that is not a record: exit code 4, before any chip is involved
printf 'hello' >"$work/notes.txt"
run 4 "text file" "$virtual" --chips 1 -- "$ctl" write "$work/notes.txt"
printf '{\n  "record_length": 4064,\n}\n' >"$work/broken.json"
run 4 "broken JSON" "$virtual" --chips 1 -- "$ctl" write "$work/broken.json"; err_has "broken JSON" "line 3, column 1"
run 4 "missing file" "$ctl" write "$work/none.json"
# A field given twice is refused, not decided by the last value.
"$virtual" --chips 1 -- "$ctl" read >"$work/dup.json" || fail "read for the duplicate case failed"
sed -i '0,/"max_power_ss": /s//"max_power_ss": 9,\n    "max_power_ss": /' "$work/dup.json"
grep -c '"max_power_ss"' "$work/dup.json" | grep -qx 2 || fail "the duplicate case was not set up"
run 4 "duplicate key" "$virtual" --chips 1 -- "$ctl" write "$work/dup.json"; err_has "duplicate key" "given twice"

# --- a JSON record from standard input, whatever its name would have been; diff exit codes
"$virtual" --chips 2 -- bash -c "
  '$ctl' read > '$work/first.json' &&
  sed 's/\"max_power_ss\": [0-9]*/\"max_power_ss\": 9/' '$work/first.json' | '$ctl' write - > '$work/write.out' &&
  '$ctl' diff '$work/first.json' chip > '$work/diff.out'; echo \$? > '$work/diff.code'
  '$ctl' diff chip:index=0 chip:index=1 --json > '$work/diff.json'; echo \$? > '$work/diff-json.code'
  '$ctl' info --json > '$work/info.json'
  '$ctl' list --json --records > '$work/list.json'
  '$ctl' write --json --dry-run '$work/first.json' > '$work/write-plan.json'
  '$ctl' write --json '$work/first.json' > '$work/write.json'
  '$ctl' mem write 0x2000 --hex 'de ad be ef' --json > '$work/mem-write.json'
  '$ctl' mem read 0x2000 4 --json > '$work/mem-read.json'
  '$ctl' mem crc --json > '$work/mem-crc.json'
" 2>"$work/err" || fail "record commands failed: $(cat "$work/err")"
grep -q 'general.max_power_ss' "$work/write.out" || fail "write from stdin: $(cat "$work/write.out")"
[ "$(cat "$work/diff.code")" = 5 ] || fail "diff of different records: exit code $(cat "$work/diff.code")"
grep -q 'general.max_power_ss' "$work/diff.out" || fail "diff does not name the field: $(cat "$work/diff.out")"
grep -qx '1 field differs (A -> B):' "$work/diff.out" || fail "diff heading: $(head -n 1 "$work/diff.out")"
[ "$(cat "$work/diff-json.code")" = 5 ] || fail "diff --json: exit code $(cat "$work/diff-json.code")"

# --- JSON output against the schemas
schema_check "diff --json" zq312ctl-diff.schema.json <"$work/diff.json"
schema_check "info --json" zq312ctl-info.schema.json <"$work/info.json"
schema_check "list --json --records" zq312ctl-list.schema.json <"$work/list.json"
"$virtual" --chips 3 -- "$ctl" list --json | schema_check "list --json" zq312ctl-list.schema.json
"$virtual" --chips 2 -- "$ctl" watch --json --count 2 >"$work/watch.json" || fail "watch --json failed"
[ "$(wc -l <"$work/watch.json")" = 2 ] || fail "watch --count 2 printed: $(cat "$work/watch.json")"
schema_check "watch --json" zq312ctl-watch.schema.json --lines <"$work/watch.json"
"$virtual" --chips 1 -- "$ctl" gpio get --json >"$work/gpio.json" || fail "gpio get --json failed"
schema_check "gpio get --json" zq312ctl-gpio.schema.json <"$work/gpio.json"
schema_check "write --json --dry-run" zq312ctl-write.schema.json <"$work/write-plan.json"
schema_check "write --json" zq312ctl-write.schema.json <"$work/write.json"
grep -q '"result": "verified"' "$work/write.json" || fail "write --json: $(cat "$work/write.json")"
schema_check "mem write --json" zq312ctl-mem-write.schema.json <"$work/mem-write.json"
schema_check "mem read --json" zq312ctl-mem-read.schema.json <"$work/mem-read.json"
grep -q '"data":"deadbeef"' "$work/mem-read.json" || fail "mem read --json: $(cat "$work/mem-read.json")"
schema_check "mem crc --json" zq312ctl-mem-crc.schema.json <"$work/mem-crc.json"
# The schemas do catch a wrong document.
echo '{"chips": [{"index": -1}]}' | "$python" "$src/tests/tools/check_json_schema.py" "$schemas" zq312ctl-list.schema.json \
  >/dev/null && fail "the list schema accepted a wrong document"
sed 's/"result": "verified"/"result": "differs"/' "$work/write.json" \
  | "$python" "$src/tests/tools/check_json_schema.py" "$schemas" zq312ctl-write.schema.json >/dev/null \
  && fail "the write schema accepted a difference without the fields that differ"

# --- a mistyped command: the closest one is offered
run 2 "lst" "$ctl" lst;                 err_has "lst" "did you mean 'list'?"
run 2 "gpio sett" "$ctl" gpio sett 0=1; err_has "gpio sett" "did you mean 'gpio set'?"

# --- output that cannot be written: exit code 6 with the reason
run 6 "--help > /dev/full" sh -c "'$ctl' --help > /dev/full";   err_has "--help > /dev/full" "No space left on device"
run 6 "list > /dev/full" sh -c "'$virtual' --chips 2 -- '$ctl' list > /dev/full"
run 6 "read > /dev/full" sh -c "'$virtual' --chips 1 -- '$ctl' read > /dev/full"
run 6 "read -o /dev/full" "$virtual" --chips 1 -- "$ctl" read --output /dev/full
# A difference found is worth nothing when it cannot be shown: the output failure wins.
run 6 "diff > /dev/full" sh -c "'$virtual' --chips 2 -- '$ctl' diff chip:index=0 chip:index=1 > /dev/full"
err_has "diff > /dev/full" "No space left on device"
[ -c /dev/full ] || fail "/dev/full is no longer a device"
run 6 "stream > /dev/full" sh -c "'$virtual' --chips 1 --pattern -- '$ctl' stream --bytes 3000000 > /dev/full"
# A reader that goes away (head) ends the command quietly, with the documented exit status.
"$virtual" --chips 1 --pattern -- "$ctl" stream 2>"$work/err" | head -c 1000 >/dev/null
code="${PIPESTATUS[0]}"
[ "$code" = 6 ] || fail "stream into a closed pipe: exit code $code"
grep -q "cannot write" "$work/err" && fail "stream into a closed pipe complained: $(cat "$work/err")"
err_has "stream into a closed pipe" "stream: "
"$virtual" --chips 3 -- "$ctl" list --records 2>"$work/err" | head -n 1 >"$work/out"
code="${PIPESTATUS[0]}"
[ "$code" = 6 ] || fail "list --records | head -n 1: exit code $code"
[ -s "$work/err" ] && fail "list --records | head -n 1 wrote to stderr: $(cat "$work/err")"
grep -qx '3 ZQ312 chips' "$work/out" || fail "list --records | head -n 1 printed: $(cat "$work/out")"
"$ctl" help 2>&1 | grep -q "closed by its reader" || fail "the help does not say how a closed pipe ends"

# --- a stream in which nothing arrives ends as its help says
"$ctl" help stream | tr '\n' ' ' | grep -q "no data arrived at all is a time-out (exit status 1)" \
  || fail "help stream does not say how a stream without data ends"
run 1 "stream without data" "$virtual" --chips 1 -- "$ctl" stream --timeout 0.5 -o "$work/none.bin"
err_has "stream without data" "ZQ_TIMED_OUT"

# --- progress: never carriage returns in a pipe or log, with or without --progress
for flag in "" "--progress"; do
  "$virtual" --chips 1 -- "$ctl" loopback --mib 4 $flag >"$work/out" 2>"$work/err" || fail "loopback $flag failed"
  grep -q $'\r' "$work/err" && fail "loopback $flag wrote carriage returns into a log"
  grep -q '^loopback: 4 MiB verified' "$work/out" || fail "loopback $flag: $(cat "$work/out")"
done

# --- Ctrl-C: a stream of a given size stops with a summary and exit code 130
"$virtual" --chips 1 --pattern -- "$ctl" stream --bytes 100000000000 -o "$work/big.bin" 2>"$work/err" &
launcher=$!
for _ in $(seq 600); do [ -s "$work/big.bin" ] && break; sleep 0.1; done
tool="$(pgrep -P "$launcher" -x zq312ctl || true)"
if [ -n "$tool" ]; then kill -INT "$tool"; else fail "zq312ctl did not start"; fi
wait "$launcher"; code=$?
[ "$code" = 130 ] || fail "Ctrl-C: exit code $code"
err_has "Ctrl-C" "stopped by Ctrl-C"
grep -q "^stream: $(stat -c %s "$work/big.bin") bytes" "$work/err" || fail "Ctrl-C summary: $(cat "$work/err")"

# --- --debug: the library's log on standard error; without it, nothing
run 0 "list" "$virtual" --chips 1 -- "$ctl" list
[ -s "$work/err" ] && fail "list without --debug wrote to stderr: $(cat "$work/err")"
run 0 "--debug list" "$virtual" --chips 1 -- "$ctl" --debug list
[ -s "$work/err" ] || fail "--debug printed no log"
[ "$(grep -c . "$work/out")" = 2 ] || fail "--debug list: the log went to stdout: $(cat "$work/out")"

if [ "$failures" != 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "zq312ctl behaviour passed"
