#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The Python module's FIFO loopback throughput as a ratio of a plain C loop's through the library.

Both run against the same virtual chip: this script runs under zq312-virtual (it starts itself
there when it is not) and runs build/bench/fifo_c_loop as its own child, which sees the same
chip. Both do the same work: the same pipes (32 buffers of 1 MiB a direction), the same 1 MiB
requests, the same number of bytes made before the clock, every byte that comes back compared
with what was sent, timed from the first write to the verified end (device opening excluded).
Runs alternate between the two (which goes first alternates too); each side's median is
compared, and the load is printed before and after.

    /usr/bin/python3 bench/python_loopback_bench.py [--build build] [--mib 64] [--repetitions 5]

The virtual chip is emulated in user space, so the absolute rates say little about hardware;
the ratio says whether the module costs anything over C.
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import threading
import time

BUFFER_SIZE = 1 << 20  # the pipes fifo_c_loop and zq312ctl loopback use
BUFFER_COUNT = 32
REQUEST_SIZE = 1 << 20  # bytes a library call asks for, as fifo_c_loop does
GOAL = 0.9
# Pause between runs: right after a large transfer the virtual chip answers the next one late.
SETTLE_SECONDS = 3


def relaunch_under_virtual_chip(args):
    build = os.path.abspath(args.build)
    env = dict(os.environ)
    env["ZQ312_LIBRARY"] = os.path.join(build, "library", "libzq312.so.1")
    env["PYTHONPATH"] = os.path.join(build, "python") + os.pathsep + env.get("PYTHONPATH", "")
    env["ZQ312_C_LOOP"] = os.path.join(build, "bench", "fifo_c_loop")
    env["ZQ312_BENCH_SERVED"] = "1"
    command = [os.path.join(build, "testing", "zq312-virtual"), "--chips", "1", "--",
               sys.executable, os.path.abspath(__file__), *sys.argv[1:]]
    return subprocess.run(command, env=env).returncode


def c_loop_rate(mib, attempts=2):
    for attempt in range(attempts):
        try:
            return c_loop_run(mib)
        except RuntimeError as e:
            if attempt + 1 == attempts:
                raise
            print(f"({e}; trying once more)", flush=True)
            time.sleep(SETTLE_SECONDS)


def c_loop_run(mib):
    result = subprocess.run([os.environ["ZQ312_C_LOOP"], "--mib", str(mib), "--verify"], capture_output=True,
                            text=True)
    if result.returncode != 0:
        raise RuntimeError(f"fifo_c_loop failed: {result.stderr.strip()}")
    match = re.search(r"fifo_c_loop: \d+ MiB in [0-9.]+ s \(([0-9.]+) MB/s\)", result.stdout)
    if not match:
        raise RuntimeError(f"fifo_c_loop printed no rate: {result.stdout!r}")
    return float(match.group(1))


def python_rate(mib):
    import numpy as np
    import zq312

    # The same 1 MiB requests the C loop makes, on both sides.
    pattern = np.random.default_rng(312).integers(0, 256, mib << 20, dtype=np.uint8)
    received = np.empty_like(pattern)
    with zq312.open(index=0, fifo=True, buffer_size=BUFFER_SIZE, buffer_count=BUFFER_COUNT) as dev:
        def write_all():
            for offset in range(0, pattern.nbytes, REQUEST_SIZE):
                dev.fifo.write(pattern[offset:offset + REQUEST_SIZE], 5.0)

        start = time.perf_counter()
        writer = threading.Thread(target=write_all)
        writer.start()
        got = 0
        for offset in range(0, received.nbytes, REQUEST_SIZE):
            got += dev.fifo.readinto(received[offset:offset + REQUEST_SIZE], timeout=5.0)
        writer.join()
        if got != pattern.nbytes or not np.array_equal(received, pattern):
            raise RuntimeError("the data that came back differs")
        elapsed = time.perf_counter() - start
    return pattern.nbytes / 1e6 / elapsed


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def measure(args):
    print(f"python_loopback_bench: load average {load()} (1, 5, 15 min)", flush=True)
    plain, module = [], []
    for run in range(args.repetitions):
        if run % 2 == 0:
            plain.append(c_loop_rate(args.mib))
            time.sleep(SETTLE_SECONDS)
            module.append(python_rate(args.mib))
        else:
            module.append(python_rate(args.mib))
            time.sleep(SETTLE_SECONDS)
            plain.append(c_loop_rate(args.mib))
        time.sleep(SETTLE_SECONDS)
        print(f"run {run + 1}: C loop {plain[-1]:.1f} MB/s, python {module[-1]:.1f} MB/s", flush=True)
    plain_median, module_median = statistics.median(plain), statistics.median(module)
    print(f"C loop through the library {args.mib} MiB: median {plain_median:.1f} MB/s")
    print(f"python zq312 loopback {args.mib} MiB: median {module_median:.1f} MB/s")
    ratio = module_median / plain_median if plain_median else float("nan")
    print(f"ratio python / C loop = {ratio:.3f} (goal >= {GOAL}: {'met' if ratio >= GOAL else 'NOT met'})")
    print(f"python_loopback_bench: load average {load()} (1, 5, 15 min)")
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
