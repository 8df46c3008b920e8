"""Runs one long call of the eyet3 package, sends itself SIGINT 0.3 s into it, and prints as JSON whether the
call raised KeyboardInterrupt, how long after the signal, and whether its input was still coming.

    interrupt_child.py SCENARIO WORKDIR

The inputs never end by themselves (a FIFO fed by a thread, a generator of events) or take seconds (256 GiB of
damage, classified by worker processes). Without the interrupt the call would go on until the feed gives up
(FEED_SECONDS) or the file is read, and then return normally. Worker processes must be gone afterwards.
"""

import json
import os
import pathlib
import signal
import sys
import threading
import time

import eyet3

FEED_SECONDS = 30.0
SIGNAL_AFTER = 0.3


class Feed(threading.Thread):
    """Writes `head` once and then `body` over and over into a FIFO, until stopped or FEED_SECONDS pass."""

    def __init__(self, fifo, head, body):
        super().__init__(daemon=True)
        self.fifo, self.head, self.body = fifo, head, body
        self.stop = threading.Event()
        self.gave_up = False

    def run(self):
        deadline = time.monotonic() + FEED_SECONDS
        try:
            with open(self.fifo, "wb", buffering=0) as out:
                out.write(self.head)
                while not self.stop.is_set():
                    if time.monotonic() > deadline:
                        self.gave_up = True
                        return
                    out.write(self.body)
        except BrokenPipeError:
            pass


def fifo(work, name):
    path = work / name
    os.mkfifo(path)
    return path


def sample_stream_head(work):
    """The first bytes of an event stream file, up to its first event."""
    path = work / "one.evs"
    eyet3.write(path, eyet3.read(pathlib.Path(os.environ["T3_SOURCE_DIR"]) / "tests/data/events/sample.jsonl"))
    with eyet3.read(path) as events:
        next(events)
        first = events.byte
    return path.read_bytes()[:first]


def endless_events():
    event = next(iter(eyet3.simulate(1, seed=3, mix={"shower": 1})))
    while True:
        yield event


def main():
    scenario, work = sys.argv[1], pathlib.Path(sys.argv[2])
    sample = (pathlib.Path(os.environ["T3_SOURCE_DIR"]) / "tests/data/events/sample.jsonl").read_bytes()
    feed = None
    target = work / "out.evs"
    if scenario == "classify_file":  # valid events that keep coming
        path = fifo(work, "events.jsonl")
        feed = Feed(path, b"", sample)
        call = lambda: eyet3.classify_file(path)  # noqa: E731
    elif scenario == "read_damage":  # an event stream whose bytes after its header are all damage
        head = sample_stream_head(work)
        path = fifo(work, "damaged.evs")
        feed = Feed(path, head, os.urandom(1 << 20))
        call = lambda: [e for e in eyet3.read(path, errors="warn")]  # noqa: E731
    elif scenario == "classify_file_workers":  # a large file of damage (sparse: zeros that take no disk), in pieces
        path = work / "zeros.evs"
        with open(path, "wb") as out:
            out.write(sample_stream_head(work))
            out.truncate(256 << 30)
        if path.stat().st_blocks * 512 > (64 << 20):
            path.unlink()
            print(json.dumps({"skipped": "the file system holds no sparse files"}))
            return
        call = lambda: eyet3.classify_file(path, jobs=4)  # noqa: E731
    elif scenario == "write":
        call = lambda: eyet3.write(target, endless_events())  # noqa: E731
    elif scenario == "write_simulate":
        call = lambda: eyet3.write(target, eyet3.simulate(10**9, seed=5))  # noqa: E731
    else:
        raise SystemExit(f"unknown scenario {scenario}")

    if feed:
        feed.start()
    sent = []
    timer = threading.Timer(SIGNAL_AFTER, lambda: (sent.append(time.monotonic()), os.kill(os.getpid(), signal.SIGINT)))
    timer.start()
    result = {"interrupted": False}
    try:
        call()
    except KeyboardInterrupt:
        result["interrupted"] = True
        result["latency"] = time.monotonic() - sent[0]
    if feed:
        result["feed_gave_up"] = feed.gave_up
        feed.stop.set()
    try:
        result["children_left"] = os.waitpid(-1, os.WNOHANG) != (0, 0)
    except ChildProcessError:
        result["children_left"] = False
    result["left"] = sorted(p.name for p in work.iterdir() if p.name.startswith(("out", ".out")))
    print(json.dumps(result))


if __name__ == "__main__":
    main()
