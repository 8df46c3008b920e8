"""10^4 events through eyet3.classify keep the process's memory flat."""

import unittest

import eyet3
from support import EVENTS_DIR


def resident_kib():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS in /proc/self/status")


class MemoryTest(unittest.TestCase):
    def test_ten_thousand_events_keep_memory_flat(self):
        events = list(eyet3.read(EVENTS_DIR / "sample.jsonl")) + list(eyet3.simulate(20, seed=3))
        kept = []

        def run(n):
            for i in range(n):
                result = eyet3.classify(events[i % len(events)])
                result.pixels, result.as_dict()
                if i % 1000 == 0:
                    kept.append(result.class_name)

        run(1000)  # the classifier's and numpy's working storage grow to their size first
        before = resident_kib()
        run(10000)
        grown = resident_kib() - before
        # A leak of one pixel array per event alone would be several megabytes.
        self.assertLess(grown, 2048, f"resident memory grew by {grown} KiB over 10^4 events")


if __name__ == "__main__":
    unittest.main()
