"""Events built and changed in Python: they classify as the events read from files, a changed trace changes the
pulse, bad arguments raise TypeError or ValueError, and no event the Event class can hold crashes the classifier."""

import random
import threading
import unittest

import numpy as np

import eyet3
from support import EVENTS_DIR, WorkDir, rebuilt, unpack_corpus


def same_result(test, a, b, what):
    test.assertEqual(a.as_dict(), b.as_dict(), what)
    test.assertEqual(a.pixels.tobytes(), b.pixels.tobytes(), what)


class BuiltEventsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = WorkDir()
        cls.addClassCleanup(cls.work.remove)
        cls.corpus = unpack_corpus(cls.work.path)
        cls.events = list(eyet3.read(cls.corpus))


    def test_an_event_built_in_python_classifies_as_the_one_read(self):
        for event in self.events:
            same_result(self, eyet3.classify(rebuilt(event, eyet3)), eyet3.classify(event), event.event_no)

    def test_an_event_built_in_python_is_written_as_the_file_holds_it(self):
        # The canonical writer gives the same bytes only when every part came through unchanged.
        for name in ("corpus.jsonl", "corpus.evs"):
            source = list(eyet3.read(EVENTS_DIR / name))
            target = self.work / ("rebuilt-" + name)
            eyet3.write(target, [rebuilt(e, eyet3) for e in source])
            self.assertEqual(target.read_bytes(), (EVENTS_DIR / name).read_bytes(), name)

    def test_a_changed_trace_changes_the_pulse(self):
        event = next(e for e in self.events if len(eyet3.classify(e).pixels) >= 3)
        before = eyet3.classify(event).pixels
        chosen = before[0]
        pixel = int(event.pixels[chosen["pixel"]]) & 0x3FFF
        changed = event.copy()
        words = changed.trace(pixel).astype(np.int64)
        words = np.clip(words * 2, 0, 4095).astype(np.uint16)  # twice the light, pedestal and all
        changed.set_trace(pixel, words, resolution=event.trace_resolution(pixel))
        after = eyet3.classify(changed).pixels
        row = after[(after["mirror"] == chosen["mirror"]) & (after["col"] == chosen["col"]) &
                    (after["row"] == chosen["row"])]
        self.assertEqual(len(row), 1)
        self.assertNotEqual(row[0]["peak"], chosen["peak"])
        self.assertNotEqual(row[0]["integral"], chosen["integral"])
        # The copy took the change, the event it came from did not.
        self.assertEqual(eyet3.classify(event).pixels.tobytes(), before.tobytes())
        np.testing.assert_array_equal(changed.trace(pixel), words)

    def test_classifications_from_several_threads_give_the_serial_results(self):
        events = self.events[:60]
        serial = [(r.as_dict(), r.pixels.tobytes()) for r in map(eyet3.classify, events)]
        got, failures = {}, []

        def classify_all(name):
            try:
                got[name] = [(r.as_dict(), r.pixels.tobytes()) for r in map(eyet3.classify, events)]
            except Exception as error:  # reported below, in the test's own thread
                failures.append(error)

        def change_copies():
            # Events changed while others are classified: the classifier sees each whole or not at all.
            try:
                for event in events[:20]:
                    copy = event.copy()
                    for pixel in list(copy.traces)[:5]:
                        copy.set_trace(pixel, copy.trace(pixel) // 2, resolution=copy.trace_resolution(pixel))
                    eyet3.classify(copy)
            except Exception as error:
                failures.append(error)

        threads = [threading.Thread(target=classify_all, args=(n,)) for n in range(4)]
        threads.append(threading.Thread(target=change_copies))
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(failures, [])
        for name in range(4):
            self.assertEqual(got[name], serial, name)

    def test_parts_are_copies(self):
        event = self.events[1].copy()
        pixel = next(iter(event.traces))
        event.trace(pixel)[:] = 0
        event.traces[pixel][:] = 0
        event.pixels[:] = 0
        self.assertEqual(event.trace(pixel).tobytes(), self.events[1].trace(pixel).tobytes())
        self.assertEqual(event.pixels.tobytes(), self.events[1].pixels.tobytes())

    def test_parts_can_be_removed(self):
        event = self.events[1].copy()
        pixel = next(iter(event.traces))
        event.remove_trace(pixel)
        self.assertNotIn(pixel, event.traces)
        self.assertEqual(len(event.traces), len(self.events[1].traces) - 1)
        for part in ("pixels", "traces", "trigger_words"):
            stripped = event.copy()
            setattr(stripped, part, None)
            result = eyet3.classify(stripped)
            self.assertTrue(result.missing_input, part)
            self.assertIsNone(result.selected)
            self.assertEqual(len(result.pixels), 0)

    def test_location_and_number_of_a_pixel(self):
        for mirror, col, row in [(1, 1, 1), (1, 20, 22), (6, 20, 22), (3, 7, 11)]:
            number = eyet3.pixel_number(mirror, col, row)
            self.assertEqual(number, (mirror - 1) * 440 + (col - 1) * 22 + row)
            self.assertEqual(eyet3.pixel_location(number), (mirror, col, row))


class ArgumentsTest(unittest.TestCase):
    def setUp(self):
        self.work = WorkDir()
        self.addCleanup(self.work.remove)


    def test_bad_arguments_raise(self):
        work = self.work
        event = eyet3.Event(1)
        full = [0] * 1000
        cases = [
            (lambda: eyet3.Event("one"), TypeError),
            (lambda: eyet3.Event(2 ** 31), ValueError),
            (lambda: eyet3.Event(1, eye=-1), ValueError),
            (lambda: eyet3.Event(1, eye=True), TypeError),
            (lambda: setattr(event, "run_no", 2 ** 32), ValueError),
            (lambda: event.set_trace(0, full), ValueError),
            (lambda: event.set_trace(2641, full), ValueError),
            (lambda: event.set_trace(1, [0.5] * 1000), TypeError),
            (lambda: event.set_trace(1, [70000] * 1000), ValueError),
            (lambda: event.set_trace(1, [[0] * 1000]), ValueError),
            (lambda: event.set_trace(1, [0] * 999), ValueError),
            (lambda: event.set_trace(1, full, resolution=3), ValueError),
            (lambda: event.trace(5), KeyError),
            (lambda: event.remove_trace(5), KeyError),
            (lambda: setattr(event, "pixels", [-1]), ValueError),
            (lambda: setattr(event, "pixels", "abc"), TypeError),
            (lambda: event.set_trigger_words(7, np.zeros((20, 100), np.uint32)), ValueError),
            (lambda: event.set_trigger_words(1, np.zeros((100, 20), np.uint32)), ValueError),
            (lambda: event.set_trigger_words(1, np.full((20, 100), 2 ** 32)), ValueError),
            (lambda: setattr(event, "time_stamps", {0: (1, 2)}), ValueError),
            (lambda: setattr(event, "time_stamps", {1: (1, 10 ** 9)}), ValueError),
            (lambda: setattr(event, "time_stamps", {1: (1,)}), ValueError),
            (lambda: setattr(event, "time_stamps", {1: 5}), TypeError),
            (lambda: setattr(event, "time_stamps", [(1, 2)]), TypeError),
            (lambda: setattr(event, "traces", [[0] * 1000]), TypeError),
            (lambda: setattr(event, "trigger_words", 5), TypeError),
            (lambda: setattr(event, "pointings", {1: ("east", 16.0, 0)}), TypeError),
            (lambda: setattr(event, "pointings", {1: (0.0, 16.0)}), ValueError),
            (lambda: eyet3.Event(1, time_stamps=[1]), TypeError),
            (lambda: setattr(event, "truth", "not json"), ValueError),
            (lambda: setattr(event, "truth", '{"kind": "nothing we know"}'), ValueError),
            (lambda: setattr(event, "truth", 5), TypeError),
            (lambda: setattr(event, "truth", {"kind": "muon", "x": float("nan")}), ValueError),
            (lambda: setattr(event, "truth", {"kind": "muon", "x": object()}), ValueError),
            (lambda: setattr(event, "truth", {"kind": "nothing we know"}), ValueError),
            (lambda: eyet3.classify("event"), TypeError),
            (lambda: eyet3.classify(None), TypeError),
            (lambda: eyet3.simulate(-1), ValueError),
            (lambda: eyet3.simulate(3, mix="bogus=1"), ValueError),
            (lambda: eyet3.simulate(3, mix={"shower": "a lot"}), TypeError),
            (lambda: eyet3.simulate(3, mix={"shower": -1}), ValueError),
            (lambda: eyet3.simulate(3, eye=6), ValueError),
            (lambda: eyet3.simulate(3, resolution=3), ValueError),
            (lambda: eyet3.simulate(3, seed=-1), ValueError),
            (lambda: eyet3.geometry(0), ValueError),
            (lambda: eyet3.pixel_number(7, 1, 1), ValueError),
            (lambda: eyet3.pixel_location(0), ValueError),
            (lambda: eyet3.read(5), TypeError),
            (lambda: eyet3.read("x", errors="ignore"), ValueError),
            (lambda: eyet3.write(work / "x.evs", [1]), TypeError),
            (lambda: eyet3.write(work / "x.evs", [], format="xml"), ValueError),
        ]
        for index, (call, error) in enumerate(cases):
            with self.subTest(case=index, error=error.__name__):
                with self.assertRaises(error) as caught:
                    call()
                self.assertTrue(str(caught.exception), "the message says what is wrong")
        # Nothing was half set by the calls that raised.
        self.assertIsNone(event.traces)
        self.assertIsNone(event.pixels)
        self.assertEqual(event.time_stamps, {})

    def test_an_event_the_files_cannot_hold_is_refused_by_write(self):
        event = eyet3.Event(1, pixels=[0x4001])  # a flag bit in the pixel number
        with self.assertRaisesRegex(ValueError, "event 1"):
            eyet3.write(self.work / "out.evs", [eyet3.Event(1, pixels=[1]), event])


class WronglyBuiltEventsTest(unittest.TestCase):
    """Events no detector makes: repeated and flagged pixels, traces of any length and resolution, any trigger words,
    any eye. The classifier must take each without a crash."""

    def random_event(self, rng, np_rng):
        event = eyet3.Event(rng.randrange(-5, 5), eye=rng.choice([0, 1, 2, 5, 6, 99]))
        listed = [rng.randrange(0, 65536) if rng.random() < 0.2 else rng.randrange(1, 2641)
                  for _ in range(rng.randrange(0, 60))]
        if rng.random() < 0.9:
            event.pixels = listed
        if rng.random() < 0.9:
            event.traces = {}
            for word in listed:
                pixel = word & 0x3FFF
                if 1 <= pixel <= 2640 and rng.random() < 0.8:
                    length = rng.choice([0, 1, 10, 999, 1000, 1001, 2000, 4000, 4100])
                    words = np_rng.integers(0, 65536, length, dtype=np.uint16)
                    event.set_trace(pixel, words, resolution=rng.randrange(0, 3))
        if rng.random() < 0.9:
            mirrors = rng.sample(range(1, 7), rng.randrange(0, 4))
            density = rng.choice([0.01, 0.3, 1.0])
            event.trigger_words = {
                m: np.where(np_rng.random((20, 100)) < density,
                            np_rng.integers(0, 2 ** 32, (20, 100), dtype=np.uint64), 0) for m in mirrors}
        event.time_stamps = {m: (rng.randrange(0, 2 ** 32), rng.randrange(0, 10 ** 9))
                             for m in rng.sample(range(1, 7), rng.randrange(0, 7))}
        return event

    def test_no_event_crashes_the_classifier(self):
        rng = random.Random(15)
        np_rng = np.random.default_rng(15)
        for _ in range(300):
            result = eyet3.classify(self.random_event(rng, np_rng))
            self.assertIsInstance(result.event_class, int)
            self.assertEqual(len(result.pixels), result.selected or 0)


if __name__ == "__main__":
    unittest.main()
