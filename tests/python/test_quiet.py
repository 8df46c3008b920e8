"""The library's lines (the classifier's start, the geometry of a run, per-event reports, the statistics at the
end) reach Python's logging, logger "eyet3", at their documented levels, and never the script's standard output."""

import subprocess
import sys
import textwrap
import unittest

from support import EVENTS_DIR, WorkDir

SCRIPT = textwrap.dedent("""
    import logging, sys
    import eyet3
    if sys.argv[2] == "log":
        logging.basicConfig(stream=sys.stderr, level=logging.DEBUG, format="%(name)s %(levelname)s %(message)s")
    eyet3.write(sys.argv[3], eyet3.simulate(5, seed=2))
    for event in eyet3.read(sys.argv[3]):
        eyet3.classify(event)
    events, _ = eyet3.classify_file(sys.argv[1])
    events.to_csv(sys.stdout, index=False)
""")


class QuietTest(unittest.TestCase):
    def run_script(self, logging_mode):
        work = WorkDir()
        try:
            run = subprocess.run([sys.executable, "-c", SCRIPT, str(EVENTS_DIR / "sample.jsonl"), logging_mode,
                                  str(work / "simulated.evs")], capture_output=True, text=True, timeout=120)
        finally:
            work.remove()
        self.assertEqual(run.returncode, 0, run.stderr[-2000:])
        return run

    def test_standard_output_holds_only_the_table(self):
        for mode in ("log", "silent"):
            with self.subTest(logging=mode):
                lines = self.run_script(mode).stdout.splitlines()
                self.assertTrue(lines[0].startswith("file,index,event,"), lines[0])
                self.assertEqual(len(lines), 1 + 6)
                self.assertTrue(all(line.startswith(str(EVENTS_DIR / "sample.jsonl")) for line in lines[1:]), lines)

    def test_nothing_reaches_standard_error_unless_logging_is_set_up(self):
        self.assertEqual(self.run_script("silent").stderr, "")

    def test_the_lines_arrive_through_logging_at_their_levels(self):
        records = [line.split(" ", 2) for line in self.run_script("log").stderr.splitlines()]
        self.assertTrue(all(name == "eyet3" for name, _, _ in records), records[:3])
        by_level = {}
        for _, level, text in records:
            by_level.setdefault(level, []).append(text)
        self.assertIn("EyeEventClassifier::EyeEventClassifier() - initializing ...", by_level["INFO"])
        self.assertIn("Eye 1 geometry", by_level["DEBUG"])
        reports = [text for text in by_level["DEBUG"] if "T3 results: event" in text]
        self.assertEqual(len(reports), 5 + 6, "one report per classified event")
        # The statistics table comes last, as the process ends, and counts every classification.
        self.assertEqual(records[-1][2], "****************************************")
        self.assertIn("*              Total      11           *", by_level["INFO"])


if __name__ == "__main__":
    unittest.main()
