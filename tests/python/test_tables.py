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
        unpack_corpus(cls.work.path)
        cls.cwd = os.getcwd()
        # The file column names the input as given: classify it by the name the checked-in tables use.
        os.chdir(cls.work.path)

    @classmethod
    def tearDownClass(cls):
        os.chdir(cls.cwd)
        cls.work.remove()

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


if __name__ == "__main__":
    unittest.main()
