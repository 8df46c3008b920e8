#!/usr/bin/env python3
"""`t3 classify --quiet -j N` against the page-cache read limit of N readers and against `cat`.

For N = 1, 2, 4, 8 and every core, on files held in the page cache:
  - stream: one event stream of EVENTS events (default 20000, about 320 kB an event),
  - runs:   RUN_FILES run files (default 120) of RUN_EVENTS events (default 25) each, classified in one call,
  - json:   the first JSON_EVENTS events (default 5000) as JSON Lines.
Every round runs every command once, in a random order, and each ratio is taken within a round (the
median over the rounds is printed, with its range): the speed-up over -j 1, the time against N readers
of disjoint ranges of the same bytes (`ParallelRead N`, each reader keeps one buffer: the read limit)
and against `cat`; the minor faults and the CPU seconds (user and system) against those of -j 1.

With --load K a memory-bandwidth load (`MemoryLoad K`) runs on the last K cores in every second
command of a round, the commands on the other cores; the table then also gives each time under the
load against the time without it, so that the sensitivity of -j N to the memory bandwidth is seen.

Usage: bench/read_limit.py BUILD_DIR [--events N] [--json-events N] [--run-files N] [--run-events N]
                                     [--rounds R] [--jobs 1,2,4,8,15] [--sets stream,runs,json]
                                     [--load K] [--workdir DIR]
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

EVENT_BYTES = 330e3  # an event of the default mix in the stream, a little more than on average
JSON_FACTOR = 2.2  # JSON Lines take about this much more than the stream


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def mem_available():
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) * 1024
    return 0


def run(argv, affinity=None):
    """Wall seconds, CPU seconds, minor faults of one command (its output dropped)."""
    if affinity is not None:
        argv = ["taskset", "-c", affinity] + argv
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    code = os.waitstatus_to_exitcode(status)
    if code not in (0,):
        sys.exit(f"{' '.join(argv)} failed ({code}): {err.strip()}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_minflt


def make_files(args, t3):
    os.makedirs(args.workdir, exist_ok=True)
    sets = {}
    need = 0
    if "stream" in args.sets or "json" in args.sets:
        need += args.events * EVENT_BYTES
    if "json" in args.sets:
        need += args.json_events * EVENT_BYTES * JSON_FACTOR
    if "runs" in args.sets:
        need += args.run_files * args.run_events * EVENT_BYTES
    free_disk = shutil.disk_usage(args.workdir).free
    free_mem = mem_available()
    print(f"files: about {need / 1e9:.1f} GB; free in {args.workdir}: {free_disk / 1e9:.1f} GB; "
          f"memory available: {free_mem / 1e9:.1f} GB")
    if need > free_disk * 0.9:
        sys.exit("not enough free disk for the files: lower --events or --json-events, or choose --workdir")
    if need > free_mem * 0.8:
        print("warning: the files may not all stay in the page cache; each set is timed on its own")

    def simulate(n, seed, path):
        if not (os.path.exists(path) and os.path.getsize(path) > 0):
            subprocess.run([t3, "simulate", "-n", str(n), "--seed", str(seed), "-o", path + ".tmp" +
                            os.path.splitext(path)[1]], check=True, stdout=subprocess.DEVNULL)
            os.rename(path + ".tmp" + os.path.splitext(path)[1], path)
        return path

    if "stream" in args.sets:
        sets["stream"] = [simulate(args.events, 1, os.path.join(args.workdir, f"t3-limit-{args.events}.evs"))]
    if "runs" in args.sets:
        sets["runs"] = [simulate(args.run_events, 1000 + i,
                                 os.path.join(args.workdir, f"t3-limit-run{args.run_events}-{i:03d}.evs"))
                        for i in range(args.run_files)]
    if "json" in args.sets:
        sets["json"] = [simulate(args.json_events, 1, os.path.join(args.workdir, f"t3-limit-{args.json_events}.jsonl"))]
    return sets


def median_range(values):
    return statistics.median(values), min(values), max(values)


def fmt(values, digits=2):
    m, lo, hi = median_range(values)
    return f"{m:.{digits}f} ({lo:.{digits}f}-{hi:.{digits}f})"


def bench_set(name, files, args, t3, reader):
    size = sum(os.path.getsize(f) for f in files)
    subprocess.run(["cat"] + files, stdout=subprocess.DEVNULL, check=True)  # into the page cache
    cores = os.cpu_count()
    free = cores - args.load
    affinity = f"0-{free - 1}" if args.load else None
    jobs = [j for j in args.jobs if j <= free]
    commands = {("cat", 0): ["sh", "-c", 'cat "$@" > /dev/null', "cat"] + files}
    for j in jobs:
        commands[("t3", j)] = [t3, "classify", "--quiet", "-j", str(j)] + files
        commands[("read", j)] = [reader, str(j)] + files
    loads = [False, True] if args.load else [False]
    keys = [(k, loaded) for k in commands for loaded in loads]
    rounds = []
    print(f"\n{name}: {len(files)} file(s), {size / 1e9:.2f} GB; load average {loadavg()} before")
    for r in range(args.rounds):
        random.shuffle(keys)
        got = {}
        for key, loaded in keys:
            load = None
            if loaded:
                load = subprocess.Popen(["taskset", "-c", f"{free}-{cores - 1}", args.memory_load, str(args.load)])
                time.sleep(0.3)
            try:
                got[(key, loaded)] = run(commands[key], affinity)
            finally:
                if load:
                    load.terminate()
                    load.wait()
        rounds.append(got)
    print(f"  load average {loadavg()} after; {args.rounds} rounds; median (range) of the ratios within a round")
    cat = [g[(("cat", 0), False)][0] for g in rounds]
    print(f"  cat {statistics.median(cat):.3f} s, {size / statistics.median(cat) / 1e9:.1f} GB/s")
    header = "  -j   t3 s     speed-up         x N    x readers(N)      x cat         readers GB/s  minflt       x minflt(j1)  x cpu(j1)"
    if args.load:
        header += "    loaded x quiet  readers loaded x quiet"
    print(header)
    for j in jobs:
        t = [g[(("t3", j), False)] for g in rounds]
        one = [g[(("t3", jobs[0]), False)] for g in rounds]
        rd = [g[(("read", j), False)] for g in rounds]
        speed = [o[0] / x[0] for o, x in zip(one, t)]
        line = (f"  {j:<4} {statistics.median([x[0] for x in t]):7.3f}  {fmt(speed):16} "
                f"{statistics.median(speed) / (j / jobs[0]):5.2f}  "
                f"{fmt([x[0] / y[0] for x, y in zip(t, rd)]):16} "
                f"{fmt([x[0] / c for x, c in zip(t, cat)]):16} "
                f"{statistics.median([size / y[0] / 1e9 for y in rd]):8.1f}  "
                f"{statistics.median([x[2] for x in t]):10.0f}  "
                f"{fmt([x[2] / o[2] for x, o in zip(t, one)]):14} "
                f"{fmt([x[1] / o[1] for x, o in zip(t, one)])}")
        if args.load:
            tl = [g[(("t3", j), True)][0] for g in rounds]
            rl = [g[(("read", j), True)][0] for g in rounds]
            line += (f"  {fmt([a / b[0] for a, b in zip(tl, t)]):16} "
                     f"{fmt([a / b[0] for a, b in zip(rl, rd)])}")
        print(line)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("build")
    p.add_argument("--events", type=int, default=20000)
    p.add_argument("--json-events", type=int, default=5000)
    p.add_argument("--run-files", type=int, default=120)
    p.add_argument("--run-events", type=int, default=25)
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--jobs", default=None, help="the N to run, e.g. 1,2,4,8,15 (default: those and every core)")
    p.add_argument("--sets", default="stream,runs,json")
    p.add_argument("--load", type=int, default=0, help="cores given to a memory-bandwidth load")
    p.add_argument("--workdir", default=os.environ.get("TMPDIR", "/tmp"))
    args = p.parse_args()
    build = os.path.abspath(args.build)
    t3 = os.path.join(build, "bin", "t3")
    reader = os.path.join(build, "bin", "ParallelRead")
    args.memory_load = os.path.join(build, "bin", "MemoryLoad")
    for prog in (t3, reader, args.memory_load):
        if not os.access(prog, os.X_OK):
            sys.exit(f"{prog}: not built")
    cores = os.cpu_count()
    args.jobs = sorted({int(x) for x in args.jobs.split(",")}) if args.jobs else sorted({1, 2, 4, 8, cores})
    args.sets = args.sets.split(",")
    print(f"cores: {cores}; load average: {loadavg()}")
    sets = make_files(args, t3)
    for name in ("stream", "runs", "json"):
        if name in sets:
            bench_set(name, sets[name], args, t3, reader)


if __name__ == "__main__":
    main()
