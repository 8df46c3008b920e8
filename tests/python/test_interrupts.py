"""Ctrl-C during the package's long native calls: KeyboardInterrupt while the input is still coming, and no file
left under the name being written (nor a temporary one beside it), no worker process left running.

Each case runs in a child process (interrupt_child.py) that signals itself 0.3 s into the call; its inputs never
end on their own, so a call that ignored the signal would only return when the feed gives up."""

import json
import subprocess
import sys
import unittest

from support import SOURCE_DIR, WorkDir

CHILD = SOURCE_DIR / "tests" / "python" / "interrupt_child.py"


class InterruptTest(unittest.TestCase):
    def test_ctrl_c_stops_the_call_and_leaves_nothing_torn(self):
        for scenario in ("classify_file", "classify_file_workers", "read_damage", "write", "write_simulate"):
            with self.subTest(scenario=scenario):
                work = WorkDir()
                try:
                    run = subprocess.run([sys.executable, str(CHILD), scenario, str(work.path)], capture_output=True,
                                         text=True, timeout=120)
                    self.assertEqual(run.returncode, 0, run.stderr[-2000:])
                    result = json.loads(run.stdout)
                    result["stderr"] = run.stderr[-1000:]  # shown when a check below fails
                    if "skipped" in result:
                        print(f"\n{scenario}: {result['skipped']}", file=sys.stderr)
                        continue
                    print(f"\n{scenario}: KeyboardInterrupt {result.get('latency', 0) * 1000:.1f} ms after SIGINT",
                          file=sys.stderr)
                    self.assertTrue(result["interrupted"], result)
                    self.assertFalse(result.get("feed_gave_up", False), result)
                    self.assertEqual(result["left"], [], result)
                    self.assertFalse(result["children_left"], result)
                finally:
                    work.remove()


if __name__ == "__main__":
    unittest.main()
