#!/usr/bin/env python3
"""Classifies a simulated run with the eyet3 package, prints the class shares, and plots the plane angle theta
per class, the plane's error against the simulated energy and one shower's camera picture into PNG files.

    PYTHONPATH=build/python python3 examples/python/classify_run.py --events 2000 --out plots
"""

import argparse
import math
import pathlib
import tempfile

import matplotlib

matplotlib.use("Agg")  # files only, no window
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import eyet3  # noqa: E402


def class_shares(events):
    shares = events["class_name"].value_counts(normalize=True).sort_values(ascending=False)
    width = max(len(name) for name in shares.index)
    for name, share in shares.items():
        print(f"{name:<{width}}  {100 * share:5.1f} %")
    return shares


def plot_theta(events, path):
    fitted = events.dropna(subset=["sdp_theta"])
    fitted = fitted[fitted["sdp_theta"] > 0]  # classes without a plane fit keep 0
    figure, axes = plt.subplots(figsize=(7, 4.5))
    bins = np.linspace(0, 180, 37)
    for name, group in fitted.groupby("class_name"):
        axes.hist(np.degrees(group["sdp_theta"].astype(float)), bins=bins, histtype="step", linewidth=1.5,
                  label=f"{name} ({len(group)})")
    axes.set_xlabel("θ of the shower-detector plane's normal [deg]")
    axes.set_ylabel("events")
    axes.set_title("Shower-detector plane per class")
    axes.legend(fontsize="small")
    figure.tight_layout()
    figure.savefig(path, dpi=110)
    plt.close(figure)


def plane_error_deg(events):
    """The angle between the simulated and the reconstructed shower-detector plane normals (sign-free), for
    the events classed as showers with a plane (Shower Candidate 11, Close Shower 7) that carry a truth."""
    showers = events[events["class"].isin([7, 11]) & events["truth_sdp_theta_deg"].notna()]

    def normal(theta, phi):
        return np.stack([np.sin(theta) * np.cos(phi), np.sin(theta) * np.sin(phi), np.cos(theta)])

    true = normal(np.radians(showers["truth_sdp_theta_deg"].to_numpy(float)),
                  np.radians(showers["truth_sdp_phi_deg"].to_numpy(float)))
    reco = normal(showers["sdp_theta"].to_numpy(float), showers["sdp_phi"].to_numpy(float))
    cosine = np.clip(np.abs((true * reco).sum(axis=0)), 0.0, 1.0)
    return showers["truth_lg_energy"].to_numpy(float), np.degrees(np.arccos(cosine))


def plot_plane_error(events, path):
    """The median plane error and its 68 % containment against the simulated energy, in bins of 0.25."""
    energy, error = plane_error_deg(events)
    edges = np.arange(np.floor(energy.min() * 4) / 4, energy.max() + 0.25, 0.25) if len(energy) else []
    centres, medians, upper = [], [], []
    for low, high in zip(edges[:-1], edges[1:]):
        inside = error[(energy >= low) & (energy < high)]
        if len(inside):
            centres.append((low + high) / 2)
            medians.append(np.median(inside))
            upper.append(np.quantile(inside, 0.68))
    figure, axes = plt.subplots(figsize=(7, 4.5))
    axes.plot(centres, medians, "o-", label="median")
    axes.plot(centres, upper, "s--", label="68 % containment")
    axes.set_xlabel("simulated lg(E/eV)")
    axes.set_ylabel("plane error (deg)")
    axes.set_title("Shower-detector plane against the simulated truth")
    axes.legend()
    figure.tight_layout()
    figure.savefig(path, dpi=110)
    plt.close(figure)


def plot_camera(event, result, eye, path):
    """Every pixel of the eye as a hexagon at its viewing direction; the selected ones coloured by pulse time."""
    pixels = eyet3.geometry(eye)
    figure, axes = plt.subplots(figsize=(12, 3.6))
    axes.scatter(pixels["azimuth"], pixels["elevation"], marker="h", s=26, c="#e4e4e4", linewidths=0)
    selected = result.pixels
    times = (selected["tpulse"] - selected["tpulse"].min()) / 1000.0
    shown = axes.scatter(selected["azimuth"], selected["elevation"], marker="h", s=26, c=times, cmap="viridis",
                         linewidths=0)
    figure.colorbar(shown, ax=axes, label="pulse time after\nthe first [µs]", fraction=0.03, pad=0.01)
    axes.set_xlabel("azimuth [deg]")
    axes.set_ylabel("elevation [deg]")
    axes.set_aspect("equal")
    axes.invert_xaxis()  # as seen from the eye, looking out
    axes.set_title(f"Event {event.event_no}: {result.class_name}, {len(selected)} selected pixels, "
                   f"θ = {math.degrees(result.sdp_theta):.1f}°")
    figure.tight_layout()
    figure.savefig(path, dpi=110)
    plt.close(figure)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--events", type=int, default=2000, help="number of simulated events (default 2000)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the run (default 1)")
    parser.add_argument("--eye", type=int, default=1, help="eye 1 to 5 (default 1)")
    parser.add_argument("--out", type=pathlib.Path, default=pathlib.Path("."), help="folder for the PNG files")
    args = parser.parse_args()
    args.out.mkdir(parents=True, exist_ok=True)

    with tempfile.TemporaryDirectory() as work:
        run = pathlib.Path(work) / "run.evs"
        eyet3.write(run, eyet3.simulate(args.events, seed=args.seed, eye=args.eye))
        events, _pixels = eyet3.classify_file(run, truth=True)
        print(f"{len(events)} events classified")
        class_shares(events)
        plot_theta(events, args.out / "theta-per-class.png")
        plot_plane_error(events, args.out / "plane-error.png")

        # The picture of the shower with the most selected pixels.
        candidates = events[events["truth"] == "shower"].sort_values("selected", ascending=False)
        chosen = int(candidates["index"].iloc[0]) if len(candidates) else 0
        for index, event in enumerate(eyet3.read(run)):
            if index == chosen:
                plot_camera(event, eyet3.classify(event), args.eye, args.out / "camera.png")
                break
    names = ", ".join(str(args.out / name) for name in ("theta-per-class.png", "plane-error.png", "camera.png"))
    print(f"wrote {names}")


if __name__ == "__main__":
    main()
