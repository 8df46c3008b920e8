"""The truth's scalar fields as typed table columns: what an analysis of the classifier against the simulation
needs (acceptance against energy or distance, the plane's error) without parsing JSON by hand."""

import json
import numbers


def _scalar(value):
    return isinstance(value, (bool, numbers.Real, str))


def _column(values):
    """One field's values (None where an event lacks it) as a pandas array of the type they share."""
    import pandas as pd

    present = [v for v in values if v is not None]
    if present and all(isinstance(v, bool) for v in present):
        return pd.array(values, dtype="boolean")
    if present and all(isinstance(v, numbers.Integral) and not isinstance(v, bool) for v in present):
        return pd.array(values, dtype="Int64")
    if present and all(isinstance(v, numbers.Real) and not isinstance(v, bool) for v in present):
        return pd.array([float("nan") if v is None else float(v) for v in values], dtype="float64")
    if present and all(isinstance(v, str) for v in present):
        return pd.array(values, dtype="string")
    return pd.array(values, dtype="object")


def truth_columns(texts):
    """{"truth_<field>": column} for every field other than the kind that holds a scalar (number, text, bool)
    wherever it appears; fields holding lists or objects are left to Event.truth. Columns in the order the
    fields first appear; an event without the field (or without a truth) has NA there."""
    records = [json.loads(text) if text else {} for text in texts]
    fields = {}
    for record in records:
        for name, value in record.items():
            if name == "kind":
                continue
            fields[name] = fields.get(name, True) and (value is None or _scalar(value))
    return {f"truth_{name}": _column([record.get(name) for record in records])
            for name, scalar in fields.items() if scalar}
