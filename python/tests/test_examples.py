# SPDX-License-Identifier: MIT
"""The documentation's bench-test example runs and checks what it loops back
(zq312-virtual, one chip)."""

import csv
import os
import subprocess
import sys

EXAMPLE = os.path.join(os.path.dirname(__file__), "..", "examples", "fifo_loopback.py")


def run_example(*arguments):
    return subprocess.run([sys.executable, EXAMPLE, *arguments], capture_output=True, text=True, timeout=300)


def test_fifo_loopback_example_passes_and_writes_its_throughput(tmp_path):
    table = tmp_path / "rate.csv"
    result = run_example("--mib", "4", "--chunk-kib", "256", "--timeout", "30", "--csv", str(table))
    assert result.returncode == 0, result.stdout + result.stderr
    assert result.stdout.startswith("PASS: 4 MiB looped back intact")
    with open(table) as rows:
        progress = [(float(r["seconds"]), int(r["bytes"])) for r in csv.DictReader(rows)]
    assert progress[-1][1] == 4 << 20
    assert all(a[0] <= b[0] and a[1] < b[1] for a, b in zip(progress, progress[1:]))


def test_fifo_loopback_example_reports_a_missing_chip():
    result = run_example("--serial", "ZQ9999", "--mib", "1")
    assert result.returncode != 0
    assert "ZQ_NO_SUCH_DEVICE" in result.stderr
