#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# zq312-virtual as a command: help and version, checked options with the usage text, the
# program's exit status, signals passed on, the control form.  (launcher_cleanup_test.sh runs it
# a hundred times and looks for temporary files left behind.)  Usage: launcher_test.sh <build-dir>
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/launcher_test_setup.sh" "$1"
status_of() { "$@" > "$work/out" 2> "$work/err"; echo $?; }

[ "$(status_of "$virtual" --help)" = 0 ] || fail "--help"
grep -q '^Usage: zq312-virtual \[OPTION\]... -- PROGRAM \[ARGUMENT\]...$' "$work/out" || fail "--help usage line"
[ "$(status_of "$virtual" --version)" = 0 ] || fail "--version"
grep -q '^zq312-virtual (zq312) [0-9]' "$work/out" || fail "--version line"

# Wrong usage: status 2, the reason and the usage text on stderr, nothing run (the program
# would leave a file behind).
for args in "--chips abc" "--chips 2x" "--buses 0" "--frobnicate" "--chips=-1" "--hub=yes"; do
  # shellcheck disable=SC2086
  [ "$(status_of "$virtual" $args -- touch "$work/ran")" = 2 ] || fail "'$args' was not refused with status 2"
  [ ! -e "$work/ran" ] || fail "'$args' ran the program"
  [ ! -s "$work/out" ] || fail "'$args' wrote to stdout"
  grep -q '^zq312-virtual: ' "$work/err" || fail "'$args' gave no reason"
  grep -q '^Usage: zq312-virtual \[OPTION\]... -- PROGRAM \[ARGUMENT\]...$' "$work/err" || { cat "$work/err"; fail "'$args' gave no usage text"; }
  grep -q "^Try 'zq312-virtual --help' for more information.$" "$work/err" || fail "'$args' does not point to --help"
done
[ "$(status_of "$virtual" --chips 1)" = 2 ] || fail "no program was not refused with status 2"
grep -q '^Usage: zq312-virtual ' "$work/err" || fail "no program: no usage text"

# The program's status comes back; 126 and 127 when it cannot run.
[ "$(status_of "$virtual" -- sh -c 'exit 3')" = 3 ] || fail "exit status 3 not passed on"
[ "$(status_of "$virtual" -- /nonexistent/program)" = 127 ] || fail "a missing program is not 127"
echo "not a program" > "$work/plain-file"; chmod 644 "$work/plain-file"
[ "$(status_of "$virtual" -- "$work/plain-file")" = 126 ] || fail "a file that cannot run is not 126"
[ "$(status_of "$virtual" -- sh -c 'kill -USR1 $$')" = $((128 + 10)) ] || fail "death by signal is not 128+N"

# The control form: outside a served program it says why; inside it answers.
[ "$(status_of env -u ZQ312_VIRTUAL_CONTROL "$virtual" control list)" = 2 ] || fail "control outside"
[ "$(status_of "$virtual" --chips 2 -- "$virtual" control list)" = 0 ] || fail "control list"
grep -q '^chip 2: bus 1 port 2 address 3 serial ZQ0002 plugged$' "$work/out" || { cat "$work/out"; fail "control list lines"; }
[ "$(status_of "$virtual" -- "$virtual" control stall 1 0x07)" = 1 ] || fail "stalling a missing endpoint"
grep -q '^zq312-virtual: error: stall CHIP ENDPOINT' "$work/err" || fail "control error message"
[ "$(status_of "$virtual" -- "$virtual" control frobnicate x)" = 1 ] || fail "an unknown command"
grep -q "^zq312-virtual: error: unknown command 'frobnicate'" "$work/err" || { cat "$work/err"; fail "unknown command message"; }
[ "$(status_of "$virtual" --control-socket "$work/socket" -- sh -c '[ -S "$ZQ312_VIRTUAL_CONTROL" ] && [ "$ZQ312_VIRTUAL_CONTROL" = "'"$work/socket"'" ]')" = 0 ] ||
  fail "--control-socket"
[ ! -e "$work/socket" ] || fail "the control socket outlived the launcher"

# Signals sent to the launcher reach the program.
mkfifo "$work/ready"
start() { # runs the launcher in the background with PROGRAM printing "ready" first
  "$virtual" -- sh -c "$1" > "$work/ready" 2> "$work/err" &
  launcher=$!
  read -r line < "$work/ready"
  [ "$line" = ready ] || fail "program did not start"
}
# A program that catches the signal decides the status: the launcher neither dies of the signal
# nor kills the program, it passes the signal on and waits.
for signal in TERM INT; do
  start 'trap "exit 42" '$signal'; echo ready; i=0; while [ $i -lt 1200 ]; do sleep 0.05; i=$((i + 1)); done; exit 7'
  kill -$signal "$launcher"; wait "$launcher"; status=$?
  [ "$status" = 42 ] || fail "SIG$signal was not passed on (status $status)"
done
start 'echo ready; exec sleep 60'
kill -HUP "$launcher"; { wait "$launcher"; } 2> /dev/null; status=$?
[ "$status" = $((128 + 1)) ] || fail "a program ended by SIGHUP gives $status"

echo "launcher passed"
