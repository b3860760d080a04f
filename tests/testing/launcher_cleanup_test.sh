#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# zq312-virtual leaves no temporary file behind, however a run ends: 100 runs in a private
# TMPDIR, some where the program ends by itself, some interrupted with SIGINT while the program
# runs, some interrupted at once (while the launcher restarts under the preload library or builds
# the emulation).  Usage: launcher_cleanup_test.sh <build-dir>
set -uo pipefail
set -m # background jobs keep SIGINT at its default, as a program started from a terminal does
source "$(dirname "${BASH_SOURCE[0]}")/launcher_test_setup.sh" "$1"

mkfifo "$work/ready"
for i in $(seq 1 100); do
  case $((i % 4)) in
    0)
      "$virtual" --chips 1 -- true || fail "run $i failed"
      ;;
    1 | 2)
      # The program has started (it said so) when the signal comes.
      "$virtual" --chips $((i % 4 - 1)) -- sh -c 'echo ready; exec sleep 60' > "$work/ready" &
      launcher=$!
      read -r line < "$work/ready"
      [ "$line" = ready ] || fail "run $i: the program did not start"
      kill -INT "$launcher"; wait "$launcher"; status=$?
      [ "$status" = 130 ] || fail "run $i: SIGINT gave status $status"
      ;;
    3)
      # As early as possible once the shell's fork has become the launcher (before that the
      # signal would end the shell's copy of itself).  Whenever it lands, the run ends with 130:
      # before the launcher takes the signal over it dies of it, having made nothing yet;
      # afterwards it takes the emulation down and ends the same way.
      "$virtual" --chips 2 -- sleep 60 &
      launcher=$!
      comm=""
      until [ "$comm" = zq312-virtual ] || ! kill -0 "$launcher" 2> /dev/null; do
        read -r comm < "/proc/$launcher/comm" 2> /dev/null
      done
      kill -INT "$launcher"; wait "$launcher"; status=$?
      [ "$status" = 130 ] || fail "run $i: early SIGINT gave status $status"
      ;;
  esac
done
left="$(ls -A "$work/tmp")"
[ -z "$left" ] || fail "temporary files left behind: $left"
echo "launcher clean-up passed"
