"""The Python example runs and writes its two pictures."""

import subprocess
import sys
import unittest

from support import SOURCE_DIR, WorkDir

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class ExampleTest(unittest.TestCase):
    def test_the_example_writes_non_empty_pictures(self):
        work = WorkDir()
        try:
            run = subprocess.run(
                [sys.executable, str(SOURCE_DIR / "examples" / "python" / "classify_run.py"), "--events", "300",
                 "--out", str(work / "plots")],
                capture_output=True, text=True, timeout=300)
            self.assertEqual(run.returncode, 0, run.stderr[-2000:])
            self.assertIn("300 events classified", run.stdout)
            self.assertIn("Shower Candidate", run.stdout)
            for name in ("theta-per-class.png", "camera.png"):
                data = (work / "plots" / name).read_bytes()
                self.assertTrue(data.startswith(PNG_SIGNATURE), name)
                self.assertGreater(len(data), 10000, name)  # a picture, not an empty canvas
        finally:
            work.remove()


if __name__ == "__main__":
    unittest.main()
