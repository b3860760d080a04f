#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What listing costs a tool: `zq312ctl list` against `lsusb` on the same virtual bus, with 1
# chip and with 8 chips served by zq312-virtual.  Measured is the CPU time (user + system) each
# command's process used, not the wall time: the virtual chip answers from another process, and
# on a shared machine the wall time mostly measures the other work.  The two commands run
# alternately in one served process; each side's median is compared.  Prints the load first.
# Goal: zq312ctl list at most 1.5 times lsusb's CPU at 8 chips.
#
#   bench/list_vs_lsusb.sh [build directory (default: build)] [runs (default: 21)]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
runs="${2:-21}"
command -v lsusb >/dev/null || { echo "list_vs_lsusb: lsusb is missing (Debian package usbutils)"; exit 1; }
command -v python3 >/dev/null || { echo "list_vs_lsusb: python3 is missing"; exit 1; }
for f in "$build/testing/zq312-virtual" "$build/tools/zq312ctl"; do
  [ -x "$f" ] || { echo "list_vs_lsusb: $f is missing; build first"; exit 1; }
done

# Runs inside the served process: each command `runs` times, alternating, and the CPU time its
# child used (getrusage of the children, taken before and after each run).  Prints the two
# medians in microseconds.
measure='
import resource, statistics, subprocess, sys
runs, ctl = int(sys.argv[1]), sys.argv[2]
def cpu_us(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return ((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)) * 1e6
ctl_us, lsusb_us = [], []
for _ in range(runs):
    ctl_us.append(cpu_us([ctl, "list"]))
    lsusb_us.append(cpu_us(["lsusb"]))
print(statistics.median(ctl_us), statistics.median(lsusb_us))
'

echo "list_vs_lsusb: $(uptime | sed 's/.*load average/load average/')"
for chips in 1 8; do
  read -r ctl_median lsusb_median < <("$build/testing/zq312-virtual" --chips "$chips" -- \
    python3 -c "$measure" "$runs" "$build/tools/zq312ctl")
  awk -v c="$ctl_median" -v l="$lsusb_median" -v n="$runs" -v chips="$chips" 'BEGIN {
    printf "%d chip%s: zq312ctl list  median CPU %7.2f ms (%d runs)\n", chips, chips == 1 ? " " : "s", c / 1e3, n
    printf "%d chip%s: lsusb          median CPU %7.2f ms (%d runs)\n", chips, chips == 1 ? " " : "s", l / 1e3, n
    if (l > 0)
      printf "%d chip%s: ratio zq312ctl list / lsusb CPU: %.2f%s\n", chips, chips == 1 ? " " : "s", c / l,
             chips == 8 ? (c / l <= 1.5 ? " (goal <= 1.50: met)" : " (goal <= 1.50: NOT met)") : ""
    else
      printf "%d chip%s: ratio not measured (lsusb used no measurable CPU)\n", chips, chips == 1 ? " " : "s"
  }'
done
echo "list_vs_lsusb: $(uptime | sed 's/.*load average/load average/')"
