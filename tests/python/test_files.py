"""Event files from Python: damaged events raise (eyet3.read) or are skipped with a warning naming file, line and
byte (eyet3.read with errors="warn", eyet3.classify_file), as the tool skips them; files that cannot be read raise."""

import io
import os
import subprocess
import threading
import time
import unittest
import warnings

import pandas as pd

import eyet3
from support import EVENTS_DIR, T3_TOOL, WorkDir


class DamagedFilesTest(unittest.TestCase):
    def setUp(self):
        self.work = WorkDir()
        self.addCleanup(self.work.remove)
        self.lines = (EVENTS_DIR / "sample.jsonl").read_bytes().splitlines(keepends=True)
        self.assertEqual(len(self.lines), 6)
        self.good_numbers = [e.event_no for e in eyet3.read(EVENTS_DIR / "sample.jsonl")]


    def damaged_json(self):
        """The sample with line 3 no JSON and line 5 cut short: the events of lines 1, 2, 4 and 6 are valid."""
        lines = list(self.lines)
        lines[2] = b"{not json\n"
        lines[4] = lines[4][: len(lines[4]) // 2] + b"\n"
        path = self.work / "damaged.jsonl"
        path.write_bytes(b"".join(lines))
        offsets = [sum(len(x) for x in lines[:i]) for i in range(len(lines))]
        return path, offsets

    def damaged_stream(self):
        """The sample as an event stream with one byte of its second event's payload changed."""
        path = self.work / "damaged.evs"
        eyet3.write(path, eyet3.read(EVENTS_DIR / "sample.jsonl"))
        with eyet3.read(path) as events:
            offsets = []
            for _ in events:
                offsets.append(events.byte)
        data = bytearray(path.read_bytes())
        data[offsets[1] + 40] ^= 0xFF
        path.write_bytes(bytes(data))
        return path, offsets

    def test_read_raises_at_a_damaged_event_and_goes_on_after_it(self):
        path, offsets = self.damaged_json()
        events = eyet3.read(path)
        got = [next(events).event_no, next(events).event_no]
        with self.assertRaises(eyet3.EventError) as caught:
            next(events)
        error = caught.exception
        self.assertIsInstance(error, ValueError)
        self.assertEqual((error.file, error.line, error.index, error.byte), (str(path), 3, 2, offsets[2]))
        self.assertIn(f"{path}: line 3 (index 2, byte {offsets[2]})", str(error))
        got.append(next(events).event_no)
        with self.assertRaises(eyet3.EventError) as caught:
            next(events)
        self.assertEqual(caught.exception.line, 5)
        got.extend(e.event_no for e in events)
        self.assertEqual(got, [self.good_numbers[i] for i in (0, 1, 3, 5)])

    def test_damaged_events_are_skipped_with_a_warning(self):
        for make, expected in [(self.damaged_json, [(3, 2), (5, 4)]), (self.damaged_stream, [(None, 1)])]:
            path, offsets = make()
            for name, run in [("read", lambda: [e.event_no for e in eyet3.read(path, errors="warn")]),
                              ("classify_file", lambda: list(eyet3.classify_file(path)[0]["event"]))]:
                with self.subTest(file=path.name, function=name):
                    with warnings.catch_warnings(record=True) as caught:
                        warnings.simplefilter("always")
                        numbers = run()
                    problems = [w.message for w in caught if issubclass(w.category, eyet3.EventWarning)]
                    self.assertEqual([(p.line, p.index) for p in problems], expected)
                    for problem in problems:
                        self.assertEqual(problem.file, str(path))
                        self.assertEqual(problem.byte, offsets[problem.index])
                        place = f"line {problem.line} (index {problem.index}, " if problem.line else f"index {problem.index}, "
                        self.assertIn(f"{path}: {place}byte {problem.byte}", str(problem))
                    skipped = {index for _, index in expected}
                    self.assertEqual(numbers, [n for i, n in enumerate(self.good_numbers) if i not in skipped])
                    self.assertTrue(all(w.filename == __file__ for w in caught), "the warning points at the caller")

    def test_classify_file_raises_when_asked(self):
        path, offsets = self.damaged_stream()
        with self.assertRaises(eyet3.EventError) as caught:
            eyet3.classify_file(path, errors="raise")
        self.assertEqual((caught.exception.index, caught.exception.byte, caught.exception.line), (1, offsets[1], None))

    def test_files_that_cannot_be_read_raise(self):
        not_events = self.work / "notes.txt"
        not_events.write_text("these are not events\n")
        cases = [(self.work / "missing.evs", FileNotFoundError), (self.work.path, IsADirectoryError),
                 (not_events, ValueError)]
        for path, error in cases:
            for function in (eyet3.read, eyet3.classify_file):
                with self.subTest(path=path.name, function=function.__name__):
                    with self.assertRaises(error) as caught:
                        function(path)
                    self.assertIn(str(path), str(caught.exception))
        with self.assertRaises(ValueError):
            eyet3.write(self.work / "no-such-folder" / "out.evs", [])

    def test_a_file_is_not_written_over_while_it_is_read(self):
        path = self.work / "events.jsonl"
        path.write_bytes(b"".join(self.lines))
        with self.assertRaisesRegex(ValueError, "read from"):
            eyet3.write(path, eyet3.read(path))
        self.assertEqual(path.read_bytes(), b"".join(self.lines))

    def test_an_event_file_tells_where_it_is(self):
        with eyet3.read(EVENTS_DIR / "sample.jsonl") as events:
            self.assertEqual(events.format, "JSON Lines")
            lines = [events.line for _ in events]
            self.assertEqual(lines, [1, 2, 3, 4, 5, 6])
            self.assertEqual(events.summary, "6 events read, 0 skipped")


class WriteTest(unittest.TestCase):
    """eyet3.write chooses form and compression by the name as the tool does, and leaves no torn file."""

    def setUp(self):
        self.work = WorkDir()
        self.addCleanup(self.work.remove)
        self.events = list(eyet3.read(EVENTS_DIR / "sample.jsonl"))


    def test_the_name_chooses_form_and_compression(self):
        magic = {"none": None, "gzip": b"\x1f\x8b", "zstd": b"\x28\xb5\x2f\xfd"}
        cases = [("x.jsonl", None, "JSON Lines", "none"), ("x.jsonl.gz", None, "JSON Lines", "gzip"),
                 ("x.evs.zst", None, "event stream", "zstd"), ("x.gz", "json", "JSON Lines", "gzip"),
                 ("x.data", None, "event stream", "none"), ("x.evs", "binary", "event stream", "none")]
        for name, form, expected_form, compression in cases:
            with self.subTest(name=name, format=form):
                path = self.work / name
                self.assertEqual(eyet3.write(path, self.events, format=form), 6)
                with path.open("rb") as raw:
                    head = raw.read(4)
                if magic[compression]:
                    self.assertTrue(head.startswith(magic[compression]), head)
                else:
                    self.assertNotIn(head[:2], (magic["gzip"], magic["zstd"][:2]))
                with eyet3.read(path) as events:
                    self.assertEqual(events.format, expected_form)
                    self.assertEqual([e.event_no for e in events], [e.event_no for e in self.events])
                tool = subprocess.run([T3_TOOL, "convert", str(path), str(self.work / f"{name}.check.jsonl")],
                                      capture_output=True, text=True)
                self.assertEqual(tool.returncode, 0, tool.stderr)

    def test_a_form_the_name_contradicts_is_refused(self):
        for name, form in [("x.evs", "json"), ("x.jsonl.gz", "binary")]:
            with self.subTest(name=name):
                with self.assertRaisesRegex(ValueError, "named as"):
                    eyet3.write(self.work / name, self.events, format=form)
                self.assertEqual(list(self.work.path.iterdir()), [])

    def test_a_directory_raises_as_read_does(self):
        with self.assertRaises(IsADirectoryError):
            eyet3.write(self.work.path, self.events)

    def test_a_failing_iterator_leaves_the_old_file_as_it_was(self):
        path = self.work / "events.evs"
        eyet3.write(path, self.events[:2])
        before = path.read_bytes()

        def failing():
            yield from self.events
            raise RuntimeError("the caller's own fault")

        for events in (failing(), self.events + ["not an event"]):
            with self.assertRaises((RuntimeError, TypeError)):
                eyet3.write(path, events)
            self.assertEqual(path.read_bytes(), before)
            self.assertEqual([p.name for p in self.work.path.iterdir()], ["events.evs"], "no temporary file left")
            with self.assertRaises(RuntimeError):
                eyet3.write(self.work / "new.evs", failing())
            self.assertFalse((self.work / "new.evs").exists())


class InterpreterLockTest(unittest.TestCase):
    def test_other_threads_run_while_a_file_is_read(self):
        # A pipe delivers the file in two parts: the reading thread waits inside the library for the second
        # part, which only this thread, running Python meanwhile, can write.
        work = WorkDir()
        try:
            pipe = work / "events.pipe"
            os.mkfifo(pipe)
            data = (EVENTS_DIR / "sample.jsonl").read_bytes()
            tables = []
            reader = threading.Thread(target=lambda: tables.append(eyet3.classify_file(pipe)), daemon=True)
            reader.start()
            with open(pipe, "wb") as out:
                out.write(data[: len(data) // 2])
                out.flush()
                time.sleep(0.2)
                self.assertTrue(reader.is_alive())
                out.write(data[len(data) // 2:])
            reader.join(60)
            self.assertEqual(len(tables[0][0]), 6)
        finally:
            work.remove()


class ToolAgreementTest(unittest.TestCase):
    """The simulator and the geometry give what `t3 simulate` and `t3 geometry` give."""

    def test_simulate_writes_the_events_of_t3_simulate(self):
        work = WorkDir()
        try:
            for options in [dict(seed=1), dict(seed=9, mix="muon=1,shower=2", resolution=2, eye=5)]:
                with self.subTest(**options):
                    args = [T3_TOOL, "simulate", "-n", "12", "--seed", str(options["seed"]), "-o", str(work / "t3.evs")]
                    if "mix" in options:
                        args += ["--mix", options["mix"], "--resolution", "2", "--eye", "5"]
                    subprocess.run(args, check=True)
                    self.assertEqual(eyet3.write(work / "py.evs", eyet3.simulate(12, **options)), 12)
                    self.assertEqual((work / "py.evs").read_bytes(), (work / "t3.evs").read_bytes())
        finally:
            work.remove()

    def test_the_package_shows_its_public_names_and_the_tools_version(self):
        tool = subprocess.run([T3_TOOL, "--version"], check=True, capture_output=True, text=True).stdout
        self.assertEqual(f"t3 {eyet3.__version__}", tool.splitlines()[0])
        names = dir(eyet3)
        self.assertEqual(names, sorted(eyet3.__all__ + ["__version__"]))
        self.assertNotIn("os", names)
        self.assertTrue(all(hasattr(eyet3, name) for name in names))

    def test_geometry_is_the_table_of_t3_geometry(self):
        for eye in (1, 5):
            text = subprocess.run([T3_TOOL, "geometry", "--eye", str(eye)], check=True, capture_output=True,
                                  text=True).stdout
            expected = pd.read_csv(io.StringIO(text), float_precision="round_trip")
            frame = eyet3.geometry(eye)
            self.assertEqual(list(frame.columns), list(expected.columns))
            for name in expected.columns:
                self.assertEqual(frame[name].tolist(), expected[name].tolist(), name)


if __name__ == "__main__":
    unittest.main()
