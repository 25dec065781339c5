#!/usr/bin/python3
"""At integer bins zumka_lpsd_core must give what scipy.signal.welch gives
(same periodic window, nperseg = nfft, noverlap = 0, detrend = False) for
both scalings, to about 1e-11 relative.

Usage: check_welch.py <lpsd_cli>   (exits 1 when a check fails)
"""
import subprocess
import sys

import numpy as np
from scipy import signal

RTOL = 1e-11


def run_cli(cli, text):
    p = subprocess.run([cli], input=text, capture_output=True, text=True)
    if p.returncode != 0:
        sys.exit(f"lpsd_cli failed: {p.stderr}")
    return p.stdout.splitlines()


def window_request(name, nfft, psll):
    return f"window {name} {nfft} {psll}\n"


def parse_window(lines, nfft):
    alpha = float(lines[0].split()[1])
    win = np.array([float(v) for v in lines[1].split()[1:]])
    assert win.size == nfft
    return alpha, win


def data_request(x):
    return f"data {x.size} " + " ".join(repr(float(v)) for v in x) + "\n"


def spectrum_request(fs, name, psll, bins):
    return (f"spectrum {fs!r} {name} {psll} {len(bins)} "
            + " ".join(f"{m!r} {L!r}" for m, L in bins) + "\n")


def reference_window(scipy_name, alpha, nfft, ours):
    """scipy's periodic window of a case (ours where scipy has none)."""
    if scipy_name == "kaiser":
        return signal.get_window(("kaiser", np.pi * alpha), nfft)
    if scipy_name is not None:
        return signal.get_window(scipy_name, nfft)
    return ours


def main():
    cli = sys.argv[1]
    rng = np.random.default_rng(1234)
    nx = 40000
    x = rng.standard_normal(nx) * 0.7 + 0.1
    failures = 0
    worst = 0.0
    # (name, psll for zumka_specwin, scipy's own window or None for the
    # library's samples)
    windows = [("Hanning", "none", "hann"),
               ("Rectangular", "none", "boxcar"),
               ("Kaiser", "150", "kaiser"),
               ("HFT248D", "none", None),
               ("Nuttall4c", "none", None),
               ("FTSRS", "none", None)]
    cases = [(fs, w, nfft) for fs in (1000.0, 1.0, 48000.0) for w in windows
             for nfft in (16, 100, 1000, 4096, 20000)]
    # One run of the CLI for all windows, one for all spectra.
    lines = run_cli(cli, "".join(window_request(w[0], nfft, w[1]) for _, w, nfft in cases))
    samples = [parse_window(lines[2 * i:2 * i + 2], nfft) for i, (_, _, nfft) in enumerate(cases)]
    bins_of = {}
    requests = [data_request(x)]
    for fs, (name, psll, _), nfft in cases:
        bins = sorted({1, 2, nfft // 7, nfft // 3, nfft // 2 - 1} - {0})
        bins_of[nfft] = [b for b in bins if 0 < b < nfft // 2]
        requests.append(spectrum_request(fs, name, psll,
                                         [(float(b), float(nfft)) for b in bins_of[nfft]]))
    lines = run_cli(cli, "".join(requests))
    at = 0
    for (fs, (name, psll, scipy_name), nfft), (alpha, ours) in zip(cases, samples):
        bins = bins_of[nfft]
        got = np.array([[float(v) for v in line.split()] for line in lines[at:at + len(bins)]])
        at += len(bins)
        win = reference_window(scipy_name, alpha, nfft, ours)
        # scipy's periodic window and the library's are the same window
        if not np.allclose(win, ours, rtol=1e-12, atol=1e-15):
            print(f"FAIL window {name} {nfft}: differs from scipy's")
            failures += 1
        for scaling, col in (("density", 1), ("spectrum", 0)):
            _, p = signal.welch(x, fs=fs, window=win, nperseg=nfft, noverlap=0,
                                detrend=False, scaling=scaling, average="mean")
            want = p[bins]
            rel = np.abs(got[:, col] - want) / np.abs(want)
            worst = max(worst, float(rel.max()))
            if not np.all(rel <= RTOL):
                print(f"FAIL {name} nfft={nfft} fs={fs} {scaling}: max rel {rel.max():.3g}")
                failures += 1
        # enbw: fs * sum(w^2) / sum(w)^2 of the window used
        enbw = fs * np.sum(ours * ours) / np.sum(ours) ** 2
        if not np.allclose(got[:, 2], enbw, rtol=1e-13):
            print(f"FAIL {name} nfft={nfft} fs={fs}: enbw")
            failures += 1
    return finish(failures, worst, at, lines, "scipy.signal.welch")


def finish(failures, worst, at, lines, reference):
    """The closing lines of a check and its exit status."""
    if at != len(lines):
        print("FAIL: unexpected output lines from lpsd_cli")
        failures += 1
    print(f"worst relative difference from {reference}: {worst:.3g}")
    if failures:
        print(f"{failures} checks failed")
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
