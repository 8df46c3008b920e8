"""classify_file gives the tool's --csv and --pixels-csv tables of the regression corpus, value for value and type
for type, from the event stream and from the same events written as JSON Lines by eyet3.write."""

import csv
import math
import os
import unittest
import warnings

import numpy as np
import pandas as pd

import eyet3
from support import REGRESSION_DIR, WorkDir, unpack_corpus

# How the tool writes each kind of value.
FLOAT32_FORMAT = "%.9g"
FLOAT64_FORMAT = "%.17g"


def read_table(path):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    header, body = rows[0], rows[1:]
    return header, {name: [row[i] for row in body] for i, name in enumerate(header)}


def as_text(series, dtype):
    """The column's values written as the tool writes them; empty for a missing value."""
    out = []
    for value in series:
        if value is pd.NA or (isinstance(value, float) and math.isnan(value)):
            out.append("")
        elif dtype == "float32":
            out.append(FLOAT32_FORMAT % float(value))
        elif dtype == "float64":
            out.append(FLOAT64_FORMAT % float(value))
        else:
            out.append(str(value))
    return out


class TablesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = WorkDir()
        cls.addClassCleanup(cls.work.remove)
        unpack_corpus(cls.work.path)
        cls.cwd = os.getcwd()
        # The file column names the input as given: classify it by the name the checked-in tables use.
        os.chdir(cls.work.path)

    @classmethod
    def tearDownClass(cls):
        os.chdir(cls.cwd)

    def assertTable(self, frame, expected_path, schema):
        header, expected = read_table(expected_path)
        self.assertEqual(list(frame.columns), header)
        self.assertEqual(list(schema), header)
        self.assertEqual(len(frame), len(expected[header[0]]))
        for name in header:
            self.assertEqual(str(frame[name].dtype), schema[name], name)
            self.assertEqual(as_text(frame[name], schema[name]), expected[name], name)
        # Single-precision values are exactly the numbers the text names, not just printed alike.
        for name, dtype in schema.items():
            if dtype == "float32":
                parsed = np.array([np.float32(t) if t else np.nan for t in expected[name]], dtype=np.float32)
                np.testing.assert_array_equal(frame[name].to_numpy(), parsed, err_msg=name)

    def classify(self, name):
        with warnings.catch_warnings():
            warnings.simplefilter("error")  # the corpus holds no damaged event
            return eyet3.classify_file(name)

    def test_event_stream_gives_the_checked_in_tables(self):
        events, pixels = self.classify("corpus.evs")
        self.assertTable(events, REGRESSION_DIR / "events.csv", eyet3.EVENT_COLUMNS)
        self.assertTable(pixels, REGRESSION_DIR / "pixels.csv", eyet3.PIXEL_COLUMNS)
        # Stopped events are in the corpus: their counts are missing, not 0.
        self.assertTrue(events["selected"].isna().any())

    def test_json_lines_written_by_python_give_the_same_tables(self):
        self.assertEqual(eyet3.write("corpus.jsonl", eyet3.read("corpus.evs")), 177)
        events, pixels = self.classify("corpus.jsonl")
        for frame in (events, pixels):
            self.assertTrue((frame["file"] == "corpus.jsonl").all())
            frame["file"] = "corpus.evs"
        self.assertTable(events, REGRESSION_DIR / "events.csv", eyet3.EVENT_COLUMNS)
        self.assertTable(pixels, REGRESSION_DIR / "pixels.csv", eyet3.PIXEL_COLUMNS)

    def test_classify_gives_the_rows_of_classify_file(self):
        events, pixels = self.classify("corpus.evs")
        for index, event in enumerate(eyet3.read("corpus.evs")):
            result = eyet3.classify(event)
            row = events.iloc[index]
            for name, value in result.as_dict().items():
                expected = row[name]
                if value is None:
                    self.assertTrue(pd.isna(expected), (index, name))
                else:
                    self.assertEqual(value, expected, (index, name))
            mine = pixels[pixels["index"] == index]
            self.assertEqual(len(result.pixels), len(mine))
            for name in result.pixels.dtype.names:
                self.assertEqual(result.pixels[name].dtype, mine[name].dtype, name)
                np.testing.assert_array_equal(result.pixels[name], mine[name].to_numpy(), err_msg=name)


class WorkersTest(unittest.TestCase):
    """classify_file(jobs=N) cuts the file into pieces for worker processes and gives the tables of one process, row
    for row, and the same damaged events at the same places, on valid and on damaged files of either form."""

    @classmethod
    def setUpClass(cls):
        cls.work = WorkDir()
        cls.addClassCleanup(cls.work.remove)
        corpus = unpack_corpus(cls.work.path)
        data = bytearray(corpus.read_bytes())
        with eyet3.read(corpus) as events:
            starts = [events.byte for _ in events]
        # Damage spread over the whole file, so that every piece of four meets some: payload bytes of events.
        for k in (3, 40, 41, 90, 130, 176):
            data[starts[k] + 100] ^= 0x5A
        cls.damaged_stream = cls.work / "damaged.evs"
        cls.damaged_stream.write_bytes(bytes(data))
        cls.json = cls.work / "corpus.jsonl"
        eyet3.write(cls.json, eyet3.read(corpus))
        lines = cls.json.read_bytes().splitlines(keepends=True)
        for k in (5, 60, 61, 150):
            lines[k] = lines[k][: len(lines[k]) // 3] + b"\n"
        cls.damaged_json = cls.work / "damaged.jsonl"
        cls.damaged_json.write_bytes(b"".join(lines))
        cls.corpus = corpus


    @staticmethod
    def classify(path, jobs, **options):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            events, pixels = eyet3.classify_file(path, jobs=jobs, **options)
        problems = [(w.message.index, w.message.line, w.message.byte, str(w.message)) for w in caught
                    if issubclass(w.category, eyet3.EventWarning)]
        return events, pixels, problems

    def test_workers_give_the_tables_and_damage_of_one_process(self):
        for path in (self.corpus, self.json, self.damaged_stream, self.damaged_json):
            self.assertGreater(path.stat().st_size, 4 * (4 << 20), "large enough for four workers")
            events, pixels, problems = self.classify(path, 1, truth=True)
            for jobs in (2, 4, 7):
                with self.subTest(file=path.name, jobs=jobs):
                    got_events, got_pixels, got_problems = self.classify(path, jobs, truth=True)
                    pd.testing.assert_frame_equal(got_events, events)
                    pd.testing.assert_frame_equal(got_pixels, pixels)
                    self.assertEqual(got_problems, problems)
            if "damaged" in path.name:
                self.assertGreaterEqual(len(problems), 4, path.name)

    def test_workers_raise_at_the_first_damaged_event(self):
        with self.assertRaises(eyet3.EventError) as one:
            eyet3.classify_file(self.damaged_stream, errors="raise", jobs=1)
        with self.assertRaises(eyet3.EventError) as four:
            eyet3.classify_file(self.damaged_stream, errors="raise", jobs=4)
        self.assertEqual(str(four.exception), str(one.exception))

    def test_the_statistics_count_what_the_workers_classified(self):
        before = eyet3.statistics()
        events, _, _ = self.classify(self.corpus, 4)
        after = eyet3.statistics()
        self.assertEqual(after["total"] - before["total"], len(events))
        shower = after["counts"]["Shower candidates"] - before["counts"]["Shower candidates"]
        self.assertEqual(shower, int((events["class_name"] == "Shower Candidate").sum()))

    def test_bad_jobs_are_refused(self):
        for jobs, error in [(0, ValueError), (-2, ValueError), (2.5, TypeError), (True, TypeError)]:
            with self.subTest(jobs=jobs):
                with self.assertRaises(error):
                    eyet3.classify_file(self.corpus, jobs=jobs)


class TruthTest(unittest.TestCase):
    """The truth as data: Event.truth a dict, classify_file(truth=True) its scalar fields as typed columns."""

    def test_event_truth_is_a_dict_and_its_text_is_kept(self):
        event = eyet3.Event(1, truth='{"kind":"shower","lg_energy":19.25,"mirrors":[2,3]}')
        self.assertEqual(event.truth, {"kind": "shower", "lg_energy": 19.25, "mirrors": [2, 3]})
        self.assertEqual(event.truth_json, '{"kind":"shower","lg_energy":19.25,"mirrors":[2,3]}')
        event.truth["lg_energy"] = 0  # a copy: the event keeps its truth
        self.assertEqual(event.truth["lg_energy"], 19.25)
        event.truth = {"kind": "muon", "mirror": 4}
        self.assertEqual((event.truth_kind, event.truth_json), ("muon", '{"kind":"muon","mirror":4}'))
        event.truth = None
        self.assertEqual((event.truth, event.truth_json, event.truth_kind), (None, None, None))

    def test_truth_columns_are_typed_with_na_where_a_field_is_missing(self):
        work = WorkDir()
        try:
            truths = [{"kind": "shower", "lg_energy": 19, "rp_km": 12.5, "mirrors": [1, 2], "attempts": 2},
                      None,
                      {"kind": "muon", "lg_energy": 18.5, "mirror": 3, "pixels": [[1, 2]], "attempts": 1,
                       "label": "x"}]
            events = []
            for number, truth in enumerate(truths, 1):
                event = eyet3.Event(number, truth=truth)
                events.append(event)
            path = work / "truths.jsonl"
            eyet3.write(path, events)
            table, _ = eyet3.classify_file(path, truth=True)
            extra = [c for c in table.columns if c not in eyet3.EVENT_COLUMNS]
            self.assertEqual(extra, ["truth_lg_energy", "truth_rp_km", "truth_attempts", "truth_mirror",
                                     "truth_label"])
            expected = {"truth_lg_energy": ("float64", [19.0, None, 18.5]),  # an integer and a real: real
                        "truth_rp_km": ("float64", [12.5, None, None]),
                        "truth_attempts": ("Int64", [2, None, 1]),
                        "truth_mirror": ("Int64", [None, None, 3]),
                        "truth_label": ("string", [None, None, "x"])}
            for column, (dtype, values) in expected.items():
                with self.subTest(column=column):
                    self.assertEqual(str(table[column].dtype), dtype)
                    got = [None if pd.isna(v) else v for v in table[column]]
                    self.assertEqual(got, values)
            plain, _ = eyet3.classify_file(path)
            self.assertEqual(list(plain.columns), list(eyet3.EVENT_COLUMNS))
            pd.testing.assert_frame_equal(table[list(eyet3.EVENT_COLUMNS)], plain)
        finally:
            work.remove()

    def test_truth_columns_of_a_simulated_run_match_the_events(self):
        work = WorkDir()
        try:
            path = work / "run.evs"
            eyet3.write(path, eyet3.simulate(60, seed=11))
            table, _ = eyet3.classify_file(path, truth=True)
            for row, event in zip(table.itertuples(index=False), eyet3.read(path)):
                for name, value in event.truth.items():
                    if name != "kind" and not isinstance(value, list):
                        self.assertEqual(getattr(row, f"truth_{name}"), value, name)
        finally:
            work.remove()


if __name__ == "__main__":
    unittest.main()
