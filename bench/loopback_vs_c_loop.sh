#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# zq312ctl loopback against the plainest C loop through the library (build/bench/fifo_c_loop):
# the same virtual chip, the same pipes (32 buffers of 1 MiB a direction), the same 1 MiB
# requests, data made before the clock on both sides.  The C loop does not look at the data it
# gets back, so whatever checking costs zq312ctl counts against it.  Runs alternate between the
# two (which goes first alternates too); each side's median rate is compared.  Prints the load
# before and after.  Goal: zq312ctl at least 0.9 of the C loop's rate.
#
#   bench/loopback_vs_c_loop.sh [build directory (default: build)] [runs (default: 5)] [MiB (default: 64)]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
runs="${2:-5}"
mib="${3:-64}"
command -v python3 >/dev/null || { echo "loopback_vs_c_loop: python3 is missing"; exit 1; }
for f in "$build/testing/zq312-virtual" "$build/tools/zq312ctl" "$build/bench/fifo_c_loop"; do
  [ -x "$f" ] || { echo "loopback_vs_c_loop: $f is missing; build first"; exit 1; }
done

# Runs inside the served process.  A pause between runs: right after a large transfer the
# virtual chip answers the next one late.
measure='
import re, statistics, subprocess, sys, time
runs, mib, ctl, loop = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
def rate(command, pattern):
    result = subprocess.run(command, capture_output=True, text=True)
    match = re.search(pattern, result.stdout)
    if result.returncode != 0 or not match:
        sys.exit(f"{command[0]} failed: {result.stdout.strip()} {result.stderr.strip()}")
    time.sleep(2)
    return float(match.group(1))
tool = lambda: rate([ctl, "loopback", "--mib", mib], r"verified in [0-9.]+ s \(([0-9.]+) MB/s\)")
plain = lambda: rate([loop, "--mib", mib], r"\(([0-9.]+) MB/s\)")
tool_rates, plain_rates = [], []
for run in range(runs):
    if run % 2 == 0:
        tool_rates.append(tool()); plain_rates.append(plain())
    else:
        plain_rates.append(plain()); tool_rates.append(tool())
    print(f"run {run + 1}: zq312ctl loopback {tool_rates[-1]:.1f} MB/s, C loop {plain_rates[-1]:.1f} MB/s", flush=True)
t, p = statistics.median(tool_rates), statistics.median(plain_rates)
print(f"zq312ctl loopback {mib} MiB: median {t:.1f} MB/s ({runs} runs)")
print(f"C loop through the library {mib} MiB: median {p:.1f} MB/s ({runs} runs)")
ratio = t / p if p else float("nan")
verdict = "met" if ratio >= 0.9 else "NOT met"
print(f"ratio zq312ctl loopback / C loop: {ratio:.3f} (goal >= 0.9: {verdict})")
'

echo "loopback_vs_c_loop: $(uptime | sed 's/.*load average/load average/')"
"$build/testing/zq312-virtual" --chips 1 -- python3 -c "$measure" "$runs" "$mib" "$build/tools/zq312ctl" \
  "$build/bench/fifo_c_loop"
echo "loopback_vs_c_loop: $(uptime | sed 's/.*load average/load average/')"
