"""The efficiency tables of `t3 classify --efficiency`: computed here anew from the event table and the simulated
truth, and the same in one process, on workers and from shards."""

import csv
import json
import math
import subprocess
import unittest

import numpy as np

from support import T3_TOOL, WorkDir

ACCEPTED = {7, 11, 12}  # close shower, shower candidate, horizontal shower
WITH_PLANE = {7, 11}  # the classes that end with the plane fit
SHOWERS = ("shower", "close_shower", "horizontal_shower")
COVERAGE = 0.683
MIX = "shower=4,close_shower=1,horizontal_shower=1,muon=1,noise=1,large=1,empty=1"


def t3(*args):
    subprocess.run([T3_TOOL, *map(str, args)], check=True, stdout=subprocess.DEVNULL)


def rank_quantile(values, per_mille):
    ordered = np.sort(np.asarray(values, dtype=np.float64))
    rank = max(1, (len(ordered) * per_mille + 999) // 1000)
    return float(ordered[rank - 1])


def upper_tail(k, n, p):
    """P(X >= k) for X binomial(n, p)."""
    if p <= 0.0:
        return 0.0 if k > 0 else 1.0
    if p >= 1.0:
        return 1.0
    return sum(math.exp(math.lgamma(n + 1) - math.lgamma(i + 1) - math.lgamma(n - i + 1)
                        + i * math.log(p) + (n - i) * math.log1p(-p)) for i in range(k, n + 1))


def plane_angle_deg(theta_deg, phi_deg, theta, phi):
    deg = np.pi / 180.0
    t1, p1 = theta_deg * deg, phi_deg * deg
    dot = (np.sin(t1) * np.cos(p1) * np.sin(theta) * np.cos(phi) + np.sin(t1) * np.sin(p1) * np.sin(theta) * np.sin(phi)
           + np.cos(t1) * np.cos(theta))
    return float(np.arccos(min(1.0, abs(dot))) / deg)


def azimuth_difference_deg(rec, true_deg):
    d = math.fmod(abs(rec / (np.pi / 180.0) - true_deg), 360.0)
    return 360.0 - d if d > 180.0 else d


class EfficiencyTablesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = WorkDir()
        cls.addClassCleanup(cls.work.remove)
        cls.events = cls.work / "sim.jsonl"
        t3("simulate", "-n", 1500, "--seed", 29, "--mix", MIX, "-o", cls.events)
        cls.csv = cls.work / "rows.csv"
        cls.tables = {}
        t3("classify", "--quiet", cls.events, "--csv", cls.csv, "--efficiency", cls.work / "one.json", "--report",
           cls.work / "one.html")
        t3("classify", "--quiet", "-j", 3, cls.events, "--efficiency", cls.work / "workers.json")
        shards = [cls.work / f"shard{k}" for k in range(3)]
        for k, shard in enumerate(shards):
            t3("classify", "--quiet", "--shard", f"{k}/3", "--shard-dir", shard, "--shard-efficiency",
               "--shard-report", cls.events)
        t3("merge", *shards, "--efficiency", cls.work / "shards.json", "--report", cls.work / "shards.html")
        for name in ("one", "workers", "shards"):
            with open(cls.work / f"{name}.json") as f:
                cls.tables[name] = json.load(f)


    def read_events(self):
        """Each row of the event table with the truth of its event."""
        with open(self.events) as f:
            truths = [json.loads(line)["truth"] for line in f if line.strip()]
        rows = []
        with open(self.csv, newline="") as f:
            for row in csv.DictReader(f):
                truth = truths[int(row["index"])]
                # The table writes single-precision values with every digit they need.
                plane = {k: float(np.float32(row[k])) for k in ("sdp_theta", "sdp_phi", "azimuth_at_ground")}
                rows.append((int(row["class"]), truth, plane))
        self.assertEqual(len(rows), len(truths))
        return rows

    def assert_close(self, mine, theirs, where):
        if mine is None:
            self.assertIsNone(theirs, where)
            return
        self.assertLessEqual(abs(mine - theirs), 1e-9 * max(1.0, abs(mine)), where)

    def assert_spread(self, values, spread, where):
        self.assertEqual(spread["events"], len(values), where)
        for key, per_mille in (("median", 500), ("containment_68", 680), ("containment_95", 950)):
            self.assert_close(rank_quantile(values, per_mille) if values else None, spread[key], f"{where} {key}")

    def test_tables_match_a_computation_from_the_event_table_and_the_truth(self):
        rows = self.read_events()
        tables = self.tables["one"]
        self.assertEqual(tables["events"], len(rows))
        self.assertEqual(tables["without_truth"], 0)
        self.assertEqual(sorted(c["code"] for c in tables["accepted_classes"]), sorted(ACCEPTED))
        kinds = sorted({truth["kind"] for _, truth, _ in rows})
        self.assertEqual(sorted(list(tables["showers"]) + list(tables["backgrounds"])), kinds)
        for kind in kinds:
            mine = [(c, t, p) for c, t, p in rows if t["kind"] == kind]
            out = tables["showers" if kind in SHOWERS else "backgrounds"][kind]
            self.assertEqual((out["events"], out["accepted"]), (len(mine), sum(c in ACCEPTED for c, _, _ in mine)), kind)
            if kind not in SHOWERS:
                continue
            for axis, width in (("lg_energy", 0.25), ("rp_km", 2.5), ("zenith_deg", 10.0)):
                bins = {}
                for c, t, _ in mine:
                    b = bins.setdefault(math.floor(t[axis] / width), [0, 0])
                    b[0] += 1
                    b[1] += c in ACCEPTED
                curve = out["acceptance"][axis]
                self.assertEqual(curve["missing"], 0)
                self.assertEqual([(round(r["low"] / width), r["events"], r["accepted"]) for r in curve["bins"]],
                                 [(b, n, k) for b, (n, k) in sorted(bins.items())], f"{kind} {axis}")
                # Each end of the interval leaves the stated probability outside it.
                for r in curve["bins"]:
                    low, high = r["interval"]
                    if r["accepted"] > 0:
                        self.assertAlmostEqual(upper_tail(r["accepted"], r["events"], low), (1 - COVERAGE) / 2, 9)
                    if r["accepted"] < r["events"]:
                        self.assertAlmostEqual(1 - upper_tail(r["accepted"] + 1, r["events"], high),
                                               (1 - COVERAGE) / 2, 9)
            sampled = [(t, p) for c, t, p in mine if c in ACCEPTED and c in WITH_PLANE]
            res = out["resolution"]
            self.assertEqual(res["events"], len(sampled), kind)
            errors = {
                "plane_angle_deg": [plane_angle_deg(t["sdp_theta_deg"], t["sdp_phi_deg"], p["sdp_theta"], p["sdp_phi"])
                                    for t, p in sampled],
                "ground_azimuth_deg": [azimuth_difference_deg(p["azimuth_at_ground"], t["ground_azimuth_deg"])
                                       for t, p in sampled],
            }
            for quantity, values in errors.items():
                self.assert_spread(values, res[quantity]["overall"], f"{kind} {quantity}")
                for axis, width in (("lg_energy", 0.25), ("rp_km", 2.5)):
                    bins = {}
                    for (t, _), v in zip(sampled, values):
                        bins.setdefault(math.floor(t[axis] / width), []).append(v)
                    got = res[quantity][axis]["bins"]
                    self.assertEqual([round(r["low"] / width) for r in got], sorted(bins), f"{kind} {quantity} {axis}")
                    for r in got:
                        self.assert_spread(bins[round(r["low"] / width)], r, f"{kind} {quantity} {axis} {r['low']}")
        self.assertGreater(tables["showers"]["shower"]["resolution"]["events"], 100)

    def test_the_package_gives_the_tables_as_data_frames(self):
        import eyet3

        frames = eyet3.efficiency_tables(self.work / "one.json")
        tables = self.tables["one"]
        acceptance = frames["acceptance"]
        for kind, out in tables["showers"].items():
            mine = acceptance[acceptance["kind"] == kind]
            for curve in ("lg_energy", "rp_km", "zenith_deg"):
                self.assertEqual(mine[mine["curve"] == curve]["events"].sum(), out["events"], f"{kind} {curve}")
            self.assertEqual(mine[mine["curve"] == "all"]["accepted"].item(), out["accepted"])
        false = frames["false_acceptance"].set_index("kind")
        self.assertEqual(false.loc["muon", "events"], tables["backgrounds"]["muon"]["events"])
        res = frames["resolution"]
        overall = res[(res["kind"] == "all showers") & (res["quantity"] == "plane_angle_deg")
                      & (res["curve"] == "overall")]
        self.assertEqual(overall["median"].item(),
                         tables["resolution_all_showers"]["plane_angle_deg"]["overall"]["median"])

    def test_tables_are_the_same_in_one_process_on_workers_and_from_shards(self):
        self.assertEqual(self.tables["workers"], self.tables["one"])
        self.assertEqual(self.tables["shards"], self.tables["one"])

    def test_accept_takes_any_spelling_and_refusals_name_the_option(self):
        out = self.work / "candidates.json"
        t3("classify", "--quiet", self.events, "--efficiency", out, "--accept", "shower_candidate,Close Shower")
        with open(out) as f:
            tables = json.load(f)
        self.assertEqual([c["code"] for c in tables["accepted_classes"]], [7, 11])
        self.assertLessEqual(tables["showers"]["horizontal_shower"]["accepted"],
                             self.tables["one"]["showers"]["horizontal_shower"]["accepted"])
        bare = self.work / "bare"
        t3("classify", "--quiet", "--shard", "0/1", "--shard-dir", bare, self.events)
        refused = [
            (["classify", self.events, "--efficiency", self.work / "x.json", "--accept", "noise,meteor"],
             "--accept noise,meteor: meteor is not a class"),
            (["classify", self.events, "--accept", "11"], "--accept: needs --efficiency"),
            (["classify", "--shard", "0/2", "--shard-dir", self.work / "s", "--efficiency", self.work / "x.json",
              self.events], "--shard-efficiency"),
            (["merge", bare, "--efficiency", self.work / "x.json"], "--shard-efficiency"),
        ]
        for args, message in refused:
            run = subprocess.run([T3_TOOL, *map(str, args)], capture_output=True, text=True)
            self.assertEqual(run.returncode, 2, args)
            self.assertIn(message, run.stderr, args)
            self.assertFalse((self.work / "x.json").exists(), args)

    def test_the_report_shows_the_curves_of_the_run_and_of_its_shards(self):
        def section(name):
            page = (self.work / f"{name}.html").read_text()
            start = page.index('<h2 id="efficiency">')
            return page[start:page.index('<h2 id="displays">', start)]

        mine = section("one")
        self.assertEqual(mine.count("<svg"), 4)
        for title in ("Acceptance against log10(E / eV)", "Acceptance against Rp [km]",
                      "Acceptance against zenith angle [deg]", "Plane error against energy"):
            self.assertIn(title, mine)
        self.assertEqual(section("shards"), mine)


if __name__ == "__main__":
    unittest.main()
