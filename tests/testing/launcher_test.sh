#!/usr/bin/env bash
# zq312-virtual as a command: help and version, checked options, the program's exit status,
# signals passed on, the control form, and no temporary files left behind after 100 runs, half
# of them interrupted with SIGINT.  Usage: launcher_test.sh <build-dir>
set -uo pipefail
build="$1"
virtual="$build/testing/zq312-virtual"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp"
export TMPDIR="$work/tmp"   # the emulation's temporary directories land here

fail() { echo "FAIL: $*"; exit 1; }
status_of() { "$@" > "$work/out" 2> "$work/err"; echo $?; }

[ "$(status_of "$virtual" --help)" = 0 ] || fail "--help"
grep -q '^Usage: zq312-virtual \[OPTION\]... -- PROGRAM \[ARGUMENT\]...$' "$work/out" || fail "--help usage line"
[ "$(status_of "$virtual" --version)" = 0 ] || fail "--version"
grep -q '^zq312-virtual (zq312) [0-9]' "$work/out" || fail "--version line"

# Wrong usage: status 2 and the reason, nothing run.
for args in "--chips abc -- true" "--chips 2x -- true" "--buses 0 -- true" "--frobnicate -- true" "--chips 1"; do
  # shellcheck disable=SC2086
  [ "$(status_of "$virtual" $args)" = 2 ] || fail "'$args' was not refused with status 2"
  grep -q '^zq312-virtual: ' "$work/err" || fail "'$args' gave no reason"
done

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
start 'trap "exit 42" TERM; echo ready; while :; do sleep 0.05; done'
kill -TERM "$launcher"; wait "$launcher"; status=$?
[ "$status" = 42 ] || fail "SIGTERM was not passed on (status $status)"
start 'echo ready; exec sleep 60'
kill -HUP "$launcher"; { wait "$launcher"; } 2> /dev/null; status=$?
[ "$status" = $((128 + 1)) ] || fail "a program ended by SIGHUP gives $status"

# 100 runs: plain ones, ones interrupted while the program runs, and ones interrupted at once
# (possibly while the emulation is being set up).  None may leave a temporary file behind.
for i in $(seq 1 100); do
  case $((i % 4)) in
    0) [ "$(status_of "$virtual" --chips 2 -- true)" = 0 ] || fail "run $i failed" ;;
    1|2)
      start 'echo ready; exec sleep 60'
      kill -INT "$launcher"; wait "$launcher"; status=$?
      [ "$status" = 130 ] || fail "run $i: SIGINT gave status $status"
      ;;
    3)
      "$virtual" --chips 1 -- sh -c 'exec sleep 1' > /dev/null 2>&1 &
      launcher=$!
      # Once the shell's fork has become the launcher (before that, the signal would hit the
      # shell), as early as possible.
      comm=""
      until [ "$comm" = zq312-virtual ] || ! kill -0 "$launcher" 2> /dev/null; do
        read -r comm < "/proc/$launcher/comm" 2> /dev/null
      done
      kill -INT "$launcher"; wait "$launcher"; status=$?
      # SIGINT before the launcher takes signals over finds it ignoring them (a background job)
      # and the program runs to its end; afterwards it ends the run.
      [ "$status" = 130 ] || [ "$status" = 0 ] || fail "run $i: early SIGINT gave status $status"
      ;;
  esac
done
left="$(ls -A "$work/tmp")"
[ -z "$left" ] || fail "temporary files left behind: $left"
echo "launcher passed"
