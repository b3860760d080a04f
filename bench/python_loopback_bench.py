#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The Python module's FIFO loopback throughput as a ratio of zq312ctl loopback's.

Both run against the same virtual chip: this script runs under zq312-virtual (it starts itself
there when it is not) and runs zq312ctl as its own child, which sees the same chip. Runs
alternate between the two; each side's median is compared. Both measure from the first write
to the verified end (device opening excluded) and use the same pipe buffers (1 MiB).

    /usr/bin/python3 bench/python_loopback_bench.py [--build build] [--mib 64] [--repetitions 5]

The virtual chip is emulated in user space, so the absolute rates say little about hardware;
the ratio says whether the module costs anything over the C tool.
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import threading
import time

BUFFER_SIZE = 1 << 20  # what zq312ctl's loopback uses
GOAL = 0.9
# Pause between runs: right after a large transfer the virtual chip answers the next one late,
# and zq312ctl gives up when its first read brings nothing within its pipe's one second.
SETTLE_SECONDS = 3


def relaunch_under_virtual_chip(args):
    build = os.path.abspath(args.build)
    env = dict(os.environ)
    env["ZQ312_LIBRARY"] = os.path.join(build, "library", "libzq312.so.1")
    env["PYTHONPATH"] = os.path.join(build, "python") + os.pathsep + env.get("PYTHONPATH", "")
    env["ZQ312CTL"] = os.path.join(build, "tools", "zq312ctl")
    env["ZQ312_BENCH_SERVED"] = "1"
    command = [os.path.join(build, "testing", "zq312-virtual"), "--chips", "1", "--",
               sys.executable, os.path.abspath(__file__), *sys.argv[1:]]
    return subprocess.run(command, env=env).returncode


def zq312ctl_rate(mib, attempts=2):
    for attempt in range(attempts):
        try:
            return zq312ctl_run(mib)
        except RuntimeError as e:
            if attempt + 1 == attempts:
                raise
            print(f"({e}; trying once more)", flush=True)
            time.sleep(SETTLE_SECONDS)


def zq312ctl_run(mib):
    result = subprocess.run([os.environ["ZQ312CTL"], "loopback", "--mib", str(mib)], capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"zq312ctl loopback failed: {result.stderr.strip()}")
    out = result.stdout
    match = re.search(r"loopback: \d+ MiB verified in [0-9.]+ s \(([0-9.]+) MB/s\)", out)
    if not match:
        raise RuntimeError(f"zq312ctl printed no rate: {out!r}")
    return float(match.group(1))


def python_rate(mib):
    import numpy as np
    import zq312

    pattern = np.random.default_rng(312).integers(0, 256, mib << 20, dtype=np.uint8)
    received = np.empty_like(pattern)
    with zq312.open(index=0, fifo=True, buffer_size=BUFFER_SIZE) as dev:
        start = time.perf_counter()
        writer = threading.Thread(target=dev.fifo.write, args=(pattern, 5.0))
        writer.start()
        got = dev.fifo.readinto(received, timeout=5.0)
        writer.join()
        if got != pattern.nbytes or not np.array_equal(received, pattern):
            raise RuntimeError("the data that came back differs")
        elapsed = time.perf_counter() - start
    return pattern.nbytes / 1e6 / elapsed


def measure(args):
    tool, module = [], []
    for run in range(args.repetitions):
        tool.append(zq312ctl_rate(args.mib))
        time.sleep(SETTLE_SECONDS)
        module.append(python_rate(args.mib))
        time.sleep(SETTLE_SECONDS)
        print(f"run {run + 1}: zq312ctl {tool[-1]:.1f} MB/s, python {module[-1]:.1f} MB/s", flush=True)
    tool_median, module_median = statistics.median(tool), statistics.median(module)
    print(f"zq312ctl loopback {args.mib} MiB: median {tool_median:.1f} MB/s")
    print(f"python zq312 loopback {args.mib} MiB: median {module_median:.1f} MB/s")
    ratio = module_median / tool_median if tool_median else float("nan")
    print(f"ratio python / zq312ctl = {ratio:.3f} (goal >= {GOAL})")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build directory (default: build)")
    parser.add_argument("--mib", type=int, default=64, help="MiB per loopback run (default: 64)")
    parser.add_argument("--repetitions", type=int, default=5, help="runs of each side (default: 5)")
    args = parser.parse_args()
    if args.mib < 1 or args.repetitions < 1:
        parser.error("--mib and --repetitions must be at least 1")
    if not os.environ.get("ZQ312_BENCH_SERVED"):
        return relaunch_under_virtual_chip(args)
    return measure(args)


if __name__ == "__main__":
    sys.exit(main())
