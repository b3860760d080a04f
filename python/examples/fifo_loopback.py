#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Bench test: loop a numpy pattern through the FIFO, check every word, show the throughput.

The FPGA behind the chip loops its FIFO back (OUT data returns on IN). The script writes a
pattern from one thread while the main thread reads the data back in chunks straight into a
numpy array, then compares the two word by word and reports the throughput over time:
as a PNG plot with --plot (needs matplotlib), as CSV with --csv, and as a summary line.

    fifo_loopback.py [--serial S] [--mib 64] [--chunk-kib 1024] [--plot rate.png] [--csv rate.csv]
"""

import argparse
import sys
import threading
import time

import numpy as np

import zq312


def loop_back(dev, pattern, chunk, timeout):
    """Writes ``pattern`` and reads it back into a new array; returns it and the (seconds,
    bytes so far) after each chunk."""
    received = np.empty_like(pattern)
    target = received.view(np.uint8)  # the same memory, addressed in bytes
    failure = []

    def write():
        try:
            dev.fifo.write(pattern, timeout=timeout)
        except zq312.ZQError as e:
            failure.append(e)

    writer = threading.Thread(target=write)
    start = time.perf_counter()
    writer.start()
    progress, done = [], 0
    while done < target.size and not failure:
        done += dev.fifo.readinto(target[done:done + chunk], timeout=timeout)
        progress.append((time.perf_counter() - start, done))
    writer.join()
    if failure:
        raise failure[0]
    return received, progress


def rates(progress):
    """MB/s over each chunk: (time at its end, rate)."""
    previous_time, previous_bytes = 0.0, 0
    for seconds, done in progress:
        if seconds > previous_time:
            yield seconds, (done - previous_bytes) / 1e6 / (seconds - previous_time)
        previous_time, previous_bytes = seconds, done


def plot(progress, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    points = list(rates(progress))
    figure, axes = plt.subplots(figsize=(8, 4))
    axes.plot([t for t, _ in points], [r for _, r in points], drawstyle="steps-pre")
    axes.set_xlabel("time (s)")
    axes.set_ylabel("MB/s")
    axes.set_title("ZQ312 FIFO loopback")
    figure.savefig(path, dpi=100)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--serial", help="the chip's serial number (default: the first chip)")
    parser.add_argument("--mib", type=int, default=64, help="MiB to loop back (default: 64)")
    parser.add_argument("--chunk-kib", type=int, default=1024, help="KiB per read (default: 1024)")
    parser.add_argument("--timeout", type=float, default=10.0, help="seconds without data before giving up")
    parser.add_argument("--plot", metavar="PNG", help="save a throughput plot (needs matplotlib)")
    parser.add_argument("--csv", metavar="FILE", help="save seconds,bytes after each chunk")
    args = parser.parse_args()

    # A pattern that shows lost, repeated and swapped words: a counter scrambled by a multiplier.
    words = (args.mib << 20) // 4
    pattern = (np.arange(words, dtype=np.uint32) * np.uint32(2654435761)) ^ np.uint32(0x5A5A5A5A)

    with zq312.open(serial=args.serial, fifo=True, buffer_size=1 << 20) as dev:
        received, progress = loop_back(dev, pattern, args.chunk_kib << 10, args.timeout)

    wrong = np.flatnonzero(received != pattern)
    if wrong.size:
        first = wrong[0]
        print(f"FAIL: {wrong.size} of {words} words differ; word {first}: "
              f"sent 0x{pattern[first]:08X}, got 0x{received[first]:08X}")
        return 1
    seconds = progress[-1][0]
    print(f"PASS: {args.mib} MiB looped back intact in {seconds:.2f} s, {pattern.nbytes / 1e6 / seconds:.1f} MB/s")
    if args.csv:
        with open(args.csv, "w") as out:
            out.write("seconds,bytes\n")
            out.writelines(f"{t:.6f},{n}\n" for t, n in progress)
    if args.plot:
        plot(progress, args.plot)
    return 0


if __name__ == "__main__":
    sys.exit(main())
