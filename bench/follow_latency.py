#!/usr/bin/env python3
"""t3 classify --follow: how long an appended event takes to reach the table, and how fast appends are kept up with.

Writes the frames of a simulated event stream to a file one at a time, at RATE events a second (0: as fast as they
can be written), while `t3 classify --follow FILE --csv OUT` follows it; a reader looks at the table every millisecond
and notes when each event's row appears. Prints the latency from the append to the row (median, 99th percentile,
largest) and the events a second from the first append to the last row.

The events are small ones of a mix of showers, muons, noise and empty events, or with --default-mix those of
`t3 simulate`'s default mix (large events among them). With --watched the run is watched as a shifter would watch
it: `--metrics` on the loopback address, scraped once a second as a Prometheus server would, so that the rates are
counted and served while the events come; the last scrape's counters are checked against the rows.

Usage: bench/follow_latency.py BUILD_DIR [EVENTS] [RATE] [WORKDIR] [--watched] [--default-mix]
(defaults 1000 events at 100 a second; `follow_latency.py build 10000 0` measures the throughput)
"""
import argparse
import os
import re
import shutil
import statistics
import struct
import subprocess
import tempfile
import threading
import time
import urllib.request

FILE_HEADER = 20   # bytes of the stream's file header
FRAME_HEADER = 20  # bytes of a frame header; its length field is at byte 8


def frames(data):
    """The file header and each frame's bytes, hopping by the frames' lengths."""
    out, at = [], FILE_HEADER
    while at + FRAME_HEADER <= len(data):
        (length,) = struct.unpack_from("<I", data, at + 8)
        out.append(data[at:at + FRAME_HEADER + length])
        at += FRAME_HEADER + length
    return data[:FILE_HEADER], out


def metrics_url(errors):
    """The address the follower announced on standard error (the file `errors`)."""
    for _ in range(3000):
        found = re.search(r"--metrics: (http://\S+/metrics)", open(errors).read())
        if found:
            return found.group(1)
        time.sleep(0.01)
    raise SystemExit("the follower announced no metrics address")


def classified(text):
    """The events the metrics count, over every class."""
    return sum(float(line.rsplit(" ", 1)[1]) for line in text.splitlines()
               if line.startswith("t3_events_classified_total{"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("events", nargs="?", type=int, default=1000)
    parser.add_argument("rate", nargs="?", type=float, default=100.0)
    parser.add_argument("workdir", nargs="?")
    parser.add_argument("--watched", action="store_true", help="--metrics on, scraped once a second")
    parser.add_argument("--default-mix", action="store_true", help="the simulator's default mix (large events)")
    args = parser.parse_args()
    work = tempfile.mkdtemp(dir=args.workdir)
    try:
        measure(args, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)  # the event files are large (the default mix: 300 KB an event)


def measure(args, work):
    """Follows the growing file and prints the figures."""
    n, rate = args.events, args.rate
    t3 = os.path.join(args.build, "bin", "t3")
    source = os.path.join(work, "source.evs")
    mix = [] if args.default_mix else ["--mix", "shower=1,muon=2,noise=4,empty=1"]
    subprocess.run([t3, "simulate", "-n", str(n), "--seed", "1", *mix, "-o", source], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    header, events = frames(open(source, "rb").read())
    path, table = os.path.join(work, "growing.evs"), os.path.join(work, "events.csv")
    open(path, "wb").close()
    command = [t3, "classify", "--follow", "--follow-idle", "3", "--quiet", path, "--csv", table]
    if args.watched:
        command += ["--metrics", "127.0.0.1:0"]
    errors = os.path.join(work, "stderr.txt")
    follower = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=open(errors, "wb"))
    seen, scrapes = [], []

    def watch():
        rows = 0
        while len(seen) < n and follower.poll() is None:
            try:
                with open(table, "rb") as f:
                    now_rows = f.read().count(b"\n") - 1
            except FileNotFoundError:
                now_rows = -1
            now = time.monotonic()
            while rows < now_rows:
                seen.append(now)
                rows += 1
            time.sleep(0.001)

    def scrape(url):
        while follower.poll() is None and len(seen) < n:
            try:
                with urllib.request.urlopen(url, timeout=2) as answer:
                    scrapes.append(answer.read().decode())
            except OSError:
                pass
            time.sleep(1)

    threads = [threading.Thread(target=watch)]
    url = metrics_url(errors) if args.watched else None
    if url:
        threads.append(threading.Thread(target=scrape, args=(url,)))
    for thread in threads:
        thread.start()
    written = []
    with open(path, "ab", buffering=0) as out:
        out.write(header)
        time.sleep(0.5)  # the follower is started and waits
        begin = time.monotonic()
        for i, frame in enumerate(events):
            if rate > 0:
                delay = begin + i / rate - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
            out.write(frame)
            written.append(time.monotonic())
    for thread in threads:
        thread.join()
    final = None
    if args.watched and follower.poll() is None:  # the follow waits out its idle time: one more scrape
        with urllib.request.urlopen(url, timeout=2) as answer:
            final = classified(answer.read().decode())
    follower.wait()
    k = min(len(seen), len(written), n)
    if k == 0:
        raise SystemExit("no rows seen")
    latency = sorted((seen[i] - written[i]) * 1000 for i in range(k))
    p99 = latency[min(k - 1, int(0.99 * k))]
    what = ("default mix" if args.default_mix else "small events") + (", watched" if args.watched else "")
    print(f"{k} events ({what}) at {'full speed' if rate <= 0 else f'{rate:g}/s'}: latency median "
          f"{statistics.median(latency):.1f} ms, 99th percentile {p99:.1f} ms, largest {latency[-1]:.1f} ms; "
          f"{k / (seen[k - 1] - written[0]):.0f} events/s from the first append to the last row")
    if args.watched:
        agree = "agree" if final == len(seen) else f"do not agree: {final} counted, {len(seen)} rows"
        print(f"{len(scrapes)} scrapes while the events came; after the last row the counters {agree}")


if __name__ == "__main__":
    main()
