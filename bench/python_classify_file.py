#!/usr/bin/env python3
"""eyet3.classify_file against `t3 classify` on the same event stream, in one run, like with like: one process
(jobs=1 against -j 1) and JOBS processes (jobs=JOBS against -j JOBS, default the cores this process may use), the
tool writing both tables as classify_file makes both. Prints the times and their ratios (target: within 1.2x).

The file holds N simulated events of the default mix (default 3000, about 320 kB an event); it is kept in WORKDIR
(default $TMPDIR or /tmp) and made again only when missing. Each time is the best of RUNS (default 3) after one
run that warms the page cache; classify_file runs in this process, after the package and pandas are imported.

Usage: PYTHONPATH=BUILD_DIR/python /usr/bin/python3 bench/python_classify_file.py BUILD_DIR [N] [WORKDIR]
"""

import os
import pathlib
import subprocess
import sys
import tempfile
import time
import warnings

import eyet3


def best_of(runs, action):
    action()  # warms the page cache and the classifier
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        action()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = pathlib.Path(sys.argv[1]).resolve()
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 3000
    work = pathlib.Path(sys.argv[3] if len(sys.argv) > 3 else os.environ.get("TMPDIR", "/tmp"))
    runs = int(os.environ.get("RUNS", "3"))
    t3 = build / "bin" / "t3"
    stream = work / f"t3-python-bench-{n}.evs"
    if not stream.exists() or stream.stat().st_size == 0:
        subprocess.run([str(t3), "simulate", "-n", str(n), "--seed", "1", "-o", str(stream)], check=True)

    tables = tempfile.mkdtemp(prefix="t3-python-bench-")

    def tool(jobs):
        subprocess.run([str(t3), "classify", "--quiet", "-j", str(jobs), "--csv", f"{tables}/e.csv", "--pixels-csv",
                        f"{tables}/p.csv", str(stream)], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def package(jobs):
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            events, pixels = eyet3.classify_file(stream, jobs=jobs)
        assert len(events) == n

    size_mb = stream.stat().st_size / 1e6
    print(f"event stream: {n} events, {size_mb:.0f} MB ({stream}); load average {os.getloadavg()[0]:.1f}")
    for jobs in sorted({1, int(os.environ.get("JOBS", len(os.sched_getaffinity(0))))}):
        t_tool = best_of(runs, lambda: tool(jobs))
        t_package = best_of(runs, lambda: package(jobs))
        print(f"t3 classify -j {jobs:<3} --csv --pixels-csv  {t_tool:8.3f} s  {n / t_tool:9.0f} events/s")
        print(f"eyet3.classify_file(jobs={jobs:<3})         {t_package:8.3f} s  {n / t_package:9.0f} events/s")
        print(f"ratio jobs={jobs}: {t_package / t_tool:.2f} (target <= 1.2)")
    print(f"load average after: {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
