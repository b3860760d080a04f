#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The Python module's FIFO loopback throughput as a ratio of a plain C loop's through the library.

Both run against the same virtual chip: this script runs under zq312-virtual (it starts itself
there when it is not) and runs build/bench/fifo_c_loop --verify as its own child, which sees the
same chip. Both do the same work, and only it, inside the clock: the same pipes (32 buffers of
1 MiB a direction), one writer thread sending the data in 1 MiB requests while the main thread
reads it back in 1 MiB requests into one reused 1 MiB piece, which is compared with what was
sent as soon as it arrives (C: memcmp; Python: numpy's compare on 64-bit words, which costs
about what memcmp does). The data (64 MiB, sent over and over for a longer run) is made before
the clock and the device opened before it on both sides; the clock runs from starting the
writer to the last piece compared.

A round runs each side once (which goes first alternates); every round's figures are printed,
and the ratio of the median rates with the spread of the rounds' ratios (lowest and highest) at
the end, with the load before and after.  Each side's process CPU over its window (every thread)
per GiB is printed too, with its ratio: the rates of the virtual chip vary by a factor of two
from run to run on a busy machine, the CPU a GiB costs much less.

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

import numpy as np

BUFFER_SIZE = 1 << 20  # the pipes fifo_c_loop and zq312ctl loopback use
BUFFER_COUNT = 32
REQUEST_SIZE = 1 << 20  # bytes a library call asks for, as fifo_c_loop does
QUIET_SECONDS = 0.25  # how long the chip stays quiet before a run counts it empty
SOURCE_SIZE = 64 << 20  # the data made before the clock and sent over and over, as fifo_c_loop does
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
    """The C loop's (MB/s, CPU seconds per GiB)."""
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
    match = re.search(r"fifo_c_loop: \d+ MiB in [0-9.]+ s \(([0-9.]+) MB/s\), ([0-9.]+) s CPU", result.stdout)
    if not match:
        raise RuntimeError(f"fifo_c_loop printed no rate: {result.stdout!r}")
    return float(match.group(1)), float(match.group(2)) / (mib / 1024)


def same(piece, expected):
    """Whether two byte arrays hold the same bytes, compared a 64-bit word at a time where the
    length allows (a byte-wise numpy compare costs about twice memcmp)."""
    if piece.nbytes % 8 == 0:
        return np.array_equal(piece.view(np.uint64), expected.view(np.uint64))
    return np.array_equal(piece, expected)


def python_rate(mib):
    """The module's (MB/s, CPU seconds per GiB)."""
    import zq312

    # Made before the clock and sent over and over, as fifo_c_loop makes and sends its data.
    pattern = np.random.default_rng(312).integers(0, 256, SOURCE_SIZE, dtype=np.uint8)
    total = mib << 20
    piece = np.zeros(REQUEST_SIZE, dtype=np.uint8)

    def request_at(offset):
        """The bytes of one request from `offset` on: not past the end of the run nor of the data."""
        return min(REQUEST_SIZE, total - offset, SOURCE_SIZE - offset % SOURCE_SIZE)

    with zq312.open(index=0, fifo=True, buffer_size=BUFFER_SIZE, buffer_count=BUFFER_COUNT) as dev:
        # What the chip still holds from a run that stopped early is read away before the clock,
        # until the chip stays quiet for a moment, as fifo_c_loop does.
        try:
            while dev.fifo.readinto(piece, timeout=QUIET_SECONDS) > 0:
                pass
        except zq312.ZQTimeoutError:
            pass

        def write_all():
            sent = 0
            while sent < total:
                at, n = sent % SOURCE_SIZE, request_at(sent)
                sent += dev.fifo.write(pattern[at:at + n], 5.0)

        writer = threading.Thread(target=write_all)
        start = time.perf_counter()
        cpu_start = time.process_time()
        writer.start()
        received = 0
        try:
            while received < total:
                at, want = received % SOURCE_SIZE, request_at(received)
                got = dev.fifo.readinto(piece[:want], timeout=5.0)
                if got == 0 or not same(piece[:got], pattern[at:at + got]):
                    raise RuntimeError(f"the data that came back differs after byte {received}")
                received += got
            elapsed = time.perf_counter() - start
            cpu = time.process_time() - cpu_start
        finally:
            writer.join()
    return total / 1e6 / elapsed, cpu / (mib / 1024)


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def spread(values, digits=3):
    return f"{min(values):.{digits}f} to {max(values):.{digits}f}"


def measure(args):
    print(f"python_loopback_bench: load average {load()} (1, 5, 15 min)", flush=True)
    plain, module = [], []  # (MB/s, CPU s/GiB) a round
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
        print(f"round {run + 1}: C loop {plain[-1][0]:.1f} MB/s {plain[-1][1]:.3f} s CPU/GiB, python "
              f"{module[-1][0]:.1f} MB/s {module[-1][1]:.3f} s CPU/GiB, rate ratio {module[-1][0] / plain[-1][0]:.3f} "
              f"(load {load()})", flush=True)
    rates = [m[0] / p[0] for m, p in zip(module, plain)]
    cpus = [m[1] / p[1] for m, p in zip(module, plain)]
    plain_rate, module_rate = statistics.median(p[0] for p in plain), statistics.median(m[0] for m in module)
    plain_cpu, module_cpu = statistics.median(p[1] for p in plain), statistics.median(m[1] for m in module)
    print(f"C loop through the library {args.mib} MiB: median {plain_rate:.1f} MB/s "
          f"({spread([p[0] for p in plain], 1)}), {plain_cpu:.3f} s CPU/GiB")
    print(f"python zq312 loopback {args.mib} MiB: median {module_rate:.1f} MB/s "
          f"({spread([m[0] for m in module], 1)}), {module_cpu:.3f} s CPU/GiB")
    ratio = module_rate / plain_rate if plain_rate else float("nan")
    print(f"ratio python / C loop = {ratio:.3f} over {len(rates)} rounds, spread {spread(rates)} "
          f"(goal >= {GOAL}: {'met' if ratio >= GOAL else 'NOT met'})")
    cpu_ratio = module_cpu / plain_cpu if plain_cpu else float("nan")
    print(f"ratio python CPU/GiB / C loop CPU/GiB = {cpu_ratio:.3f}, spread {spread(cpus)} (the whole process, "
          f"every thread, over the same window; less noisy than the rates on a busy machine)")
    print(f"python_loopback_bench: load average {load()} (1, 5, 15 min)")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build directory (default: build)")
    parser.add_argument("--mib", type=int, default=64, help="MiB per loopback run (default: 64)")
    parser.add_argument("--repetitions", type=int, default=5, help="rounds, at least 3 (default: 5)")
    args = parser.parse_args()
    if args.mib < 1 or args.repetitions < 3:
        parser.error("--mib must be at least 1 and --repetitions at least 3 (a spread needs rounds)")
    if not os.environ.get("ZQ312_BENCH_SERVED"):
        return relaunch_under_virtual_chip(args)
    return measure(args)


if __name__ == "__main__":
    sys.exit(main())
