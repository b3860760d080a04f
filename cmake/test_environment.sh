#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs one test program with the project's sanitizer and platform settings.
#   test_environment.sh [--virtual-usb HELPER] PROGRAM ARGS...
# --virtual-usb runs PROGRAM under umockdev's preload library with the virtual bus's preload
# helper HELPER ahead of it, as zq312-virtual runs its programs.
src="$(cd "$(dirname "$0")/.." && pwd)"
: "${ASAN_OPTIONS:=verify_asan_link_order=0:detect_leaks=1:abort_on_error=0:suppressions=$src/testing/asan.supp}"
: "${UBSAN_OPTIONS:=print_stacktrace=1:halt_on_error=1}"
: "${TSAN_OPTIONS:=halt_on_error=1:second_deadlock_stack=1:suppressions=$src/testing/tsan.supp}"
: "${LSAN_OPTIONS:=suppressions=$src/testing/lsan.supp}"
: "${QT_QPA_PLATFORM:=offscreen}"
: "${XDG_RUNTIME_DIR:=/tmp/zq312-runtime-$(id -u)}"
mkdir -p "$XDG_RUNTIME_DIR" 2>/dev/null && chmod 700 "$XDG_RUNTIME_DIR" 2>/dev/null
export ASAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS LSAN_OPTIONS QT_QPA_PLATFORM XDG_RUNTIME_DIR
if [ "$1" = "--virtual-usb" ]; then
  LD_PRELOAD="$2:libumockdev-preload.so.0${LD_PRELOAD:+:$LD_PRELOAD}"
  export LD_PRELOAD
  shift 2
fi
exec "$@"
