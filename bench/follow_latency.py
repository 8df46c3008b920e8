#!/usr/bin/env python3
"""t3 classify --follow: how long an appended event takes to reach the table, and how fast appends are kept up with.

Writes the frames of a simulated event stream (small events of the mix below) to a file one at a time, at RATE events
a second (0: as fast as they can be written), while `t3 classify --follow FILE --csv OUT` follows it; a reader looks
at the table every millisecond and notes when each event's row appears. Prints the latency from the append to the
row (median, 99th percentile, largest) and the events a second from the first append to the last row.

Usage: bench/follow_latency.py BUILD_DIR [EVENTS] [RATE] [WORKDIR]
(defaults 1000 events at 100 a second; `follow_latency.py build 10000 0` measures the throughput)
"""
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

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


def main():
    build = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    rate = float(sys.argv[3]) if len(sys.argv) > 3 else 100.0
    work = tempfile.mkdtemp(dir=sys.argv[4] if len(sys.argv) > 4 else None)
    t3 = os.path.join(build, "bin", "t3")
    source = os.path.join(work, "source.evs")
    subprocess.run([t3, "simulate", "-n", str(n), "--seed", "1", "--mix", "shower=1,muon=2,noise=4,empty=1",
                    "-o", source], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    header, events = frames(open(source, "rb").read())
    path, table = os.path.join(work, "growing.evs"), os.path.join(work, "events.csv")
    open(path, "wb").close()
    follower = subprocess.Popen([t3, "classify", "--follow", "--follow-idle", "3", "--quiet", path, "--csv", table],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seen = []

    def watch():
        rows, start = 0, None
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

    watcher = threading.Thread(target=watch)
    watcher.start()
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
    watcher.join()
    follower.wait()
    k = min(len(seen), len(written), n)
    if k == 0:
        sys.exit("no rows seen")
    latency = sorted((seen[i] - written[i]) * 1000 for i in range(k))
    p99 = latency[min(k - 1, int(0.99 * k))]
    print(f"{k} events at {'full speed' if rate <= 0 else f'{rate:g}/s'}: latency median {statistics.median(latency):.1f} ms, "
          f"99th percentile {p99:.1f} ms, largest {latency[-1]:.1f} ms; {k / (seen[k - 1] - written[0]):.0f} events/s "
          f"from the first append to the last row")


if __name__ == "__main__":
    main()
