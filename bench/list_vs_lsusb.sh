#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Start-up and teardown of the library as a tool sees it: `zq312ctl list` against `lsusb` on
# the same virtual bus (two chips served by zq312-virtual), run alternately in one served
# process.  Prints the median time of each and their ratio (goal: at most 1.5).
#
#   bench/list_vs_lsusb.sh [build directory (default: build)] [runs (default: 21)]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
runs="${2:-21}"
command -v lsusb >/dev/null || { echo "list_vs_lsusb: lsusb is missing (Debian package usbutils)"; exit 1; }
for f in "$build/testing/zq312-virtual" "$build/tools/zq312ctl"; do
  [ -x "$f" ] || { echo "list_vs_lsusb: $f is missing; build first"; exit 1; }
done

# Runs inside the served process: times each command `runs` times, alternating them.
measure='
  runs=$1; ctl=$2
  ns() { local t0 t1; t0=$(date +%s%N); "$@" >/dev/null 2>&1; t1=$(date +%s%N); echo $(( t1 - t0 )); }
  ctl_ns=(); lsusb_ns=()
  for ((i = 0; i < runs; i++)); do ctl_ns+=("$(ns "$ctl" list)"); lsusb_ns+=("$(ns lsusb)"); done
  median() { printf "%s\n" "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
  echo "$(median "${ctl_ns[@]}") $(median "${lsusb_ns[@]}")"
'
read -r ctl_median lsusb_median < <("$build/testing/zq312-virtual" --chips 2 -- \
  bash -c "$measure" measure "$runs" "$build/tools/zq312ctl")
awk -v c="$ctl_median" -v l="$lsusb_median" -v n="$runs" 'BEGIN {
  printf "zq312ctl list  median %8.2f ms (%d runs)\n", c / 1e6, n
  printf "lsusb          median %8.2f ms (%d runs)\n", l / 1e6, n
  printf "ratio zq312ctl list / lsusb: %.2f (goal <= 1.50)\n", c / l
}'
