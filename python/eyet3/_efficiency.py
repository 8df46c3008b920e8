"""The efficiency tables of ``t3 classify --efficiency`` (docs/efficiency.md) as pandas DataFrames."""

import json
import os


def _ratio_columns(row):
    low, high = row["interval"]
    return {"events": row["events"], "accepted": row["accepted"], "fraction": row["fraction"],
            "interval_low": low, "interval_high": high}


def _spread_columns(row):
    return {key: row[key] for key in ("events", "median", "containment_68", "containment_95")}


def efficiency_tables(source):
    """The tables of an efficiency file (a path, or the document already read) as three DataFrames:

    - "acceptance": one row per shower kind, curve (lg_energy, rp_km, zenith_deg) and bin ("all" for the
      kind's total, low and high NaN), with its events, accepted events, fraction and 68.3 % interval;
    - "false_acceptance": one row per background kind, the same columns;
    - "resolution": one row per shower kind ("all showers" for them together), quantity (plane_angle_deg,
      ground_azimuth_deg), curve ("overall", lg_energy, rp_km) and bin, with events, median, 68 % and
      95 % containment (NaN where no event falls).
    """
    import pandas as pd

    if isinstance(source, (str, bytes, os.PathLike)):
        with open(source, encoding="utf-8") as f:
            source = json.load(f)
    nan = float("nan")
    acceptance, false_acceptance, resolution = [], [], []
    for kind, out in source["showers"].items():
        acceptance.append({"kind": kind, "curve": "all", "low": nan, "high": nan, **_ratio_columns(out)})
        for curve, table in out["acceptance"].items():
            for row in table["bins"]:
                acceptance.append({"kind": kind, "curve": curve, "low": row["low"], "high": row["high"],
                                   **_ratio_columns(row)})
    for kind, out in source["backgrounds"].items():
        false_acceptance.append({"kind": kind, **_ratio_columns(out)})
    kinds = [(kind, out["resolution"]) for kind, out in source["showers"].items()]
    for kind, res in kinds + [("all showers", source["resolution_all_showers"])]:
        for quantity in ("plane_angle_deg", "ground_azimuth_deg"):
            table = res[quantity]
            resolution.append({"kind": kind, "quantity": quantity, "curve": "overall", "low": nan, "high": nan,
                               **_spread_columns(table["overall"])})
            for curve in ("lg_energy", "rp_km"):
                for row in table[curve]["bins"]:
                    resolution.append({"kind": kind, "quantity": quantity, "curve": curve, "low": row["low"],
                                       "high": row["high"], **_spread_columns(row)})
    frames = {"acceptance": acceptance, "false_acceptance": false_acceptance, "resolution": resolution}
    return {name: pd.DataFrame(rows).astype({c: "float64" for c in ("fraction", "median", "containment_68",
                                                                      "containment_95") if rows and c in rows[0]})
            for name, rows in frames.items()}
