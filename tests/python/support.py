"""What the Python tests share: the source tree's test data and the tool, found through the environment CTest sets."""

import gzip
import os
import pathlib
import shutil
import tempfile

SOURCE_DIR = pathlib.Path(os.environ.get("T3_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
REGRESSION_DIR = SOURCE_DIR / "tests" / "data" / "regression"
EVENTS_DIR = SOURCE_DIR / "tests" / "data" / "events"
T3_TOOL = os.environ.get("T3_TOOL", "t3")


class WorkDir:
    """A fresh folder, removed at the end."""

    def __init__(self):
        self.path = pathlib.Path(tempfile.mkdtemp(prefix="eyet3-test-"))

    def __truediv__(self, name):
        return self.path / name

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


def unpack_corpus(into):
    """The regression corpus as an event stream file named corpus.evs in the folder `into`."""
    target = pathlib.Path(into) / "corpus.evs"
    with gzip.open(REGRESSION_DIR / "corpus.evs.gz", "rb") as packed, open(target, "wb") as out:
        shutil.copyfileobj(packed, out)
    return target


def rebuilt(event, eyet3):
    """The event built anew in Python from plain lists and numbers read off `event`."""
    made = eyet3.Event(
        int(event.event_no), int(event.run_no), int(event.eye),
        time_stamps={m: tuple(int(x) for x in stamp) for m, stamp in event.time_stamps.items()},
        pointings=dict(event.pointings),
        pixels=None if event.pixels is None else [int(p) for p in event.pixels],
        trigger_words=None if event.trigger_words is None
        else {m: words.tolist() for m, words in event.trigger_words.items()},
        truth=event.truth_json)
    if event.traces is not None:
        made.traces = {}
        for pixel, words in event.traces.items():
            made.set_trace(pixel, words.tolist(), resolution=event.trace_resolution(pixel))
    return made
