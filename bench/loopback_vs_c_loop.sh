#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The CPU zq312ctl loopback costs per GiB against the plainest C loop through the library
# (build/bench/fifo_c_loop --verify): the same virtual chip, the same pipes (32 buffers of
# 1 MiB a direction), the same 1 MiB requests, every byte that comes back compared with what
# was sent on both sides (zq312ctl also makes its data piece by piece as it sends it; the C loop
# made its data before its clock).
#
# CPU is each program's whole process (user + system, from the kernel's accounting of the
# finished child); the virtual chip runs in zq312-virtual, another process.  What a run costs
# besides streaming (starting the program, opening the chip, making the C loop's data, closing)
# does not grow with the data, so each program runs twice, with the small and the large amount,
# and its CPU per GiB is what the extra data cost: (CPU large - CPU small) / (large - small).
# A round measures both programs (which goes first alternates); each round's ratio is printed,
# then the ratio of the medians with its spread, and the load before and after.
# Goal: zq312ctl at most 1.1 × the C loop's CPU per GiB.
#
#   bench/loopback_vs_c_loop.sh [build directory (default: build)] [rounds (default: 5)] \
#       [large MiB (default: 256)] [small MiB (default: 32)]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
rounds="${2:-5}"
large="${3:-256}"
small="${4:-32}"
command -v python3 >/dev/null || { echo "loopback_vs_c_loop: python3 is missing"; exit 1; }
for f in "$build/testing/zq312-virtual" "$build/tools/zq312ctl" "$build/bench/fifo_c_loop"; do
  [ -x "$f" ] || { echo "loopback_vs_c_loop: $f is missing; build first"; exit 1; }
done
if [ "$rounds" -lt 3 ] || [ "$small" -lt 1 ] || [ "$large" -le "$small" ]; then
  echo "loopback_vs_c_loop: give at least 3 rounds and a large amount above the small one"
  exit 2
fi

# Runs inside the served process.  A pause between runs: right after a large transfer the
# virtual chip answers the next one late.
measure='
import re, resource, statistics, subprocess, sys, time
rounds, large, small, ctl, loop = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime
def cpu(command, pattern, attempts=2):
    for attempt in range(attempts):
        before = children_cpu()
        result = subprocess.run(command, capture_output=True, text=True)
        spent = children_cpu() - before
        time.sleep(2)
        if result.returncode == 0 and re.search(pattern, result.stdout):
            return spent
        failure = f"{command[0]} failed: {result.stdout.strip()} {result.stderr.strip()}"
        if attempt + 1 == attempts:
            sys.exit(failure)
        print(f"({failure}; trying once more)", flush=True)
def per_gib(command, pattern):
    runs = {}
    for mib in (small, large):
        runs[mib] = cpu(command(mib), pattern)
    return (runs[large] - runs[small]) / ((large - small) / 1024)
tool = lambda: per_gib(lambda mib: [ctl, "loopback", "--mib", str(mib)], r"verified in")
plain = lambda: per_gib(lambda mib: [loop, "--mib", str(mib), "--verify"], r"MiB in")
tool_cpu, plain_cpu, ratios = [], [], []
for run in range(rounds):
    if run % 2 == 0:
        tool_cpu.append(tool()); plain_cpu.append(plain())
    else:
        plain_cpu.append(plain()); tool_cpu.append(tool())
    ratios.append(tool_cpu[-1] / plain_cpu[-1] if plain_cpu[-1] > 0 else float("nan"))
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    print(f"round {run + 1}: zq312ctl loopback {tool_cpu[-1]:.3f} s CPU/GiB, C loop {plain_cpu[-1]:.3f} s CPU/GiB, "
          f"ratio {ratios[-1]:.3f} (load {load})", flush=True)
t, p = statistics.median(tool_cpu), statistics.median(plain_cpu)
print(f"zq312ctl loopback: median {t:.3f} s CPU/GiB ({min(tool_cpu):.3f} to {max(tool_cpu):.3f}), "
      f"the CPU of {large} MiB less that of {small} MiB")
print(f"C loop through the library: median {p:.3f} s CPU/GiB ({min(plain_cpu):.3f} to {max(plain_cpu):.3f})")
ratio = t / p if p > 0 else float("nan")
verdict = "met" if ratio <= 1.1 else "NOT met"
print(f"ratio zq312ctl loopback CPU/GiB / C loop CPU/GiB over {rounds} rounds = {ratio:.3f}, spread "
      f"{min(ratios):.3f} to {max(ratios):.3f} (goal <= 1.1: {verdict})")
'

echo "loopback_vs_c_loop: $(uptime | sed 's/.*load average/load average/')"
"$build/testing/zq312-virtual" --chips 1 -- python3 -c "$measure" "$rounds" "$large" "$small" \
  "$build/tools/zq312ctl" "$build/bench/fifo_c_loop"
echo "loopback_vs_c_loop: $(uptime | sed 's/.*load average/load average/')"
