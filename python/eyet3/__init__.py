"""Third-level trigger classification of the events of one eye of a fluorescence detector.

Read and write event files, build and change events, classify them with the library's classifier,
and get the results as numpy arrays and pandas tables:

    import eyet3
    for event in eyet3.read("run.evs"):
        result = eyet3.classify(event)
        print(result.class_name, result.selected, result.pixels["tpulse"])

    events, pixels = eyet3.classify_file("run.evs")   # the --csv and --pixels-csv tables

See help(eyet3.Event), help(eyet3.classify), help(eyet3.classify_file), help(eyet3.simulate).

The library writes nothing on standard output or error: its lines go to the logger "eyet3" of the
logging module. INFO: the classifier's start and its statistics table as the process ends; DEBUG: the
geometry of each new run and a report per classified event; WARNING and ERROR: the library's warnings
and errors (an event without the inputs the classifier needs). Damaged events in files are
eyet3.EventWarning or eyet3.EventError, not log lines.
"""

import atexit as _atexit
import logging as _logging
import os as _os
import warnings as _warnings

from . import _eyet3
from ._version import __version__
from ._errors import EventError, EventWarning
from ._efficiency import efficiency_tables
from ._eyet3 import Event, EventFile, Result, Simulation, classify, kinds, pixel_location, pixel_number, simulate
from ._eyet3 import statistics

__all__ = [
    "Event", "EventFile", "EventError", "EventWarning", "Result", "Simulation", "classify", "classify_file",
    "efficiency_tables",
    "geometry", "kinds", "pixel_location", "pixel_number", "read", "simulate", "statistics", "write",
    "EVENT_COLUMNS", "PIXEL_COLUMNS",
]

#: Columns of the table of events (``t3 classify --csv``) and their types. The counts and the ground time
#: are nullable (pandas Int32): empty, as in the CSV table, for an event stopped for a missing input, whose
#: float columns are NaN.
EVENT_COLUMNS = {
    "file": "object", "index": "uint64", "event": "int32", "eye": "uint32", "class": "int32",
    "class_name": "object", "selected": "Int32", "triggered": "Int32", "sdp_theta": "float32",
    "sdp_phi": "float32", "sdp_phi_ground": "float32", "azimuth_at_ground": "float32",
    "time_at_ground": "Int32", "total_signal": "float32", "azimuth0": "float32", "azimuth_slope": "float32",
    "time0": "float32", "time_slope": "float32", "truth": "object",
}

#: Columns of the table of selected pixels (``t3 classify --pixels-csv``) and their types.
PIXEL_COLUMNS = {
    "file": "object", "index": "uint64", "event": "int32", "i": "int32", "mirror": "int32", "col": "int32",
    "row": "int32", "pixel": "int32", "t1": "int32", "tpulse": "int32", "azimuth": "float32",
    "elevation": "float32", "integral": "float32", "peak": "float64", "sign_ov_sigm": "float32",
}

if (list(EVENT_COLUMNS) != _eyet3._event_table_header.split(",")
        or list(PIXEL_COLUMNS) != _eyet3._pixel_table_header.split(",")):
    raise ImportError("eyet3: the table columns of the package and of its native module differ; rebuild it")


def _path(path):
    if isinstance(path, bytes):
        return _os.fsdecode(path)
    if not isinstance(path, (str, _os.PathLike)):
        raise TypeError(f"path: expected a file name, got {type(path).__name__}")
    return _os.fsdecode(_os.fspath(path))


def _errors_mode(errors):
    if errors not in ("raise", "warn"):
        raise ValueError(f"errors: expected 'raise' or 'warn', got {errors!r}")
    return errors


def read(path, errors="raise"):
    """Iterates the events of a file of either form (told by its content); "-" is standard input.

    A damaged event raises eyet3.EventError, whose message and attributes name file, line and byte;
    iterating on goes to the next valid event. errors="warn" skips damaged events with an
    eyet3.EventWarning instead, as ``t3 classify`` skips them. A file that cannot be opened raises
    OSError, one that is no event file ValueError.
    """
    return _eyet3.read(_path(path), _errors_mode(errors))


def write(path, events, format=None):
    """Writes events (an iterable of eyet3.Event) to a file, canonically; returns how many.

    The name chooses the form as ``t3 simulate -o`` does: .jsonl JSON Lines, any other the event
    stream, and a .gz or .zst after it (run.jsonl.gz) compresses with gzip or zstd. format ("json"
    or "binary") overrides the default and must agree with a .jsonl or .evs name (ValueError).
    The file appears under its name only when every event is written: an exception meanwhile (the
    iterator's own, Ctrl-C) leaves nothing there (an older file of that name as it was). An event
    the files cannot hold raises ValueError naming it; the events before it are in the file. A
    directory raises IsADirectoryError.
    """
    name = _path(path)
    # Writing would empty the file that is being read.
    if isinstance(events, EventFile) and events.name != "-" and _os.path.exists(name) \
            and _os.path.samefile(events.name, name):
        raise ValueError(f"{name}: is the file the events are read from")
    return _eyet3.write(name, events, format)


def classify_file(path, errors="warn", truth=False, jobs=None):
    """Classifies every event of a file; returns (events, pixels), two pandas DataFrames with the
    columns of ``t3 classify --csv`` and ``--pixels-csv`` (EVENT_COLUMNS, PIXEL_COLUMNS) in their
    own types: single-precision values stay float32, the file column names the file as given.

    truth=True adds the scalar fields of each event's truth as columns after those: truth_lg_energy,
    truth_rp_km, truth_sdp_theta_deg, ... (as many as the file's truths hold, in the order they first
    appear), integers as Int64, numbers as float64, texts as string; an event without the field has
    NA (NaN in float64). Fields that hold lists (mirrors, pixels) stay in Event.truth.

    jobs: processes that classify the file's pieces at once (default: the cores this process may
    use), as ``t3 classify -j`` does; the tables are those of one process, row for row. A file
    smaller than a few MiB, a compressed one and standard input are classified in this process.

    A damaged event is skipped with an eyet3.EventWarning naming file, line and byte, as the tool
    skips it; errors="raise" raises eyet3.EventError at the first one instead.
    """
    import pandas as pd

    name = _path(path)
    if not isinstance(truth, bool):
        raise TypeError(f"truth: expected True or False, got {type(truth).__name__}")
    if jobs is None:
        jobs = len(_os.sched_getaffinity(0))
    elif isinstance(jobs, bool) or not isinstance(jobs, int):
        raise TypeError(f"jobs: expected a number of processes, got {type(jobs).__name__}")
    elif not 1 <= jobs <= 1024:
        raise ValueError(f"jobs: expected 1 to 1024, got {jobs}")
    events, pixels, damaged, truths = _eyet3._classify_file_columns(
        name, _errors_mode(errors) == "raise", truth, jobs)
    for problem in damaged:
        _warnings.warn(problem, stacklevel=2)
    for column, value in events.items():
        if isinstance(value, tuple):  # (values, missing) of a nullable column
            events[column] = pd.arrays.IntegerArray(*value)
    columns = list(EVENT_COLUMNS)
    if truth:
        from ._truth import truth_columns

        extra = truth_columns(truths)
        events.update(extra)
        columns += list(extra)
    return pd.DataFrame(events, columns=columns), pd.DataFrame(pixels, columns=list(PIXEL_COLUMNS))


def geometry(eye=1):
    """The station geometry of an eye as a DataFrame: one row per pixel, columns eye, mirror,
    telescope (6 * (eye - 1) + mirror), col, row, azimuth, elevation (degrees), as ``t3 geometry``."""
    import pandas as pd

    return pd.DataFrame(_eyet3._geometry_columns(eye))

for _type in (Event, EventFile, Result, Simulation):
    _type.__module__ = __name__  # help() and repr name them eyet3.X, where users find them
del _type


def _log_statistics():
    """The classifier's statistics table, at INFO level, as the process ends (when anything was classified)."""
    log = _logging.getLogger(__name__)
    for line in _eyet3._statistics_table().splitlines():
        log.info(line)


_atexit.register(_log_statistics)


def __dir__():
    """The package's public names only (help() and completion show no helpers and no imported modules)."""
    return sorted(__all__ + ["__version__"])
