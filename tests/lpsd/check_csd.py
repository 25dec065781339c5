#!/usr/bin/python3
"""At integer bins zumka_lcsd_core must give what scipy.signal.csd gives for
every pair of channels (same periodic window, nperseg = nfft, noverlap = 0,
detrend = False, x_a conjugated) for both scalings, and the coherence made
from its densities what scipy.signal.coherence gives, to about 1e-11
relative.

Usage: check_csd.py <lpsd_cli>   (exits 1 when a check fails)
"""
import os
import sys

import numpy as np
from scipy import signal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_welch import (finish, parse_window, reference_window, run_cli,  # noqa: E402
                         spectrum_request, window_request)

RTOL = 1e-11


def channels_request(X):
    nx, nch = X.shape
    return (f"channels {nx} {nch} "
            + " ".join(repr(float(v)) for v in X.T.ravel()) + "\n")


def main():
    cli = sys.argv[1]
    rng = np.random.default_rng(4321)
    nx, nch = 20000, 3
    base = rng.standard_normal(nx)
    X = np.column_stack([base,
                         signal.lfilter([0.3, 0.5], [1.0, -0.7], base) + 0.4 * rng.standard_normal(nx),
                         rng.standard_normal(nx) + 0.2])
    failures = 0
    worst = 0.0
    windows = [("Hanning", "none", "hann"), ("Kaiser", "150", "kaiser"), ("HFT248D", "none", None)]
    cases = [(fs, w, nfft) for fs in (1000.0, 48000.0) for w in windows for nfft in (64, 1000, 5000)]
    lines = run_cli(cli, "".join(window_request(w[0], nfft, w[1]) for _, w, nfft in cases))
    samples = [parse_window(lines[2 * i:2 * i + 2], nfft) for i, (_, _, nfft) in enumerate(cases)]
    requests = [channels_request(X)]
    bins_of = {}
    for fs, (name, psll, _), nfft in cases:
        bins_of[nfft] = [b for b in sorted({1, 3, nfft // 5, nfft // 2 - 1}) if 0 < b < nfft // 2]
        requests.append(spectrum_request(fs, name, psll, [(float(b), float(nfft)) for b in bins_of[nfft]])
                        .replace("spectrum", "cross", 1))
    lines = run_cli(cli, "".join(requests))
    at = 0
    for (fs, (name, psll, scipy_name), nfft), (alpha, ours) in zip(cases, samples):
        bins = bins_of[nfft]
        rows = np.array([[float(v) for v in line.split()] for line in lines[at:at + len(bins)]])
        at += len(bins)
        win = reference_window(scipy_name, alpha, nfft, ours)
        # rows: enbw, then (Re S, Im S, Re Sxx, Im Sxx) of (a, b), a fastest
        got = rows[:, 1:].reshape(len(bins), nch, nch, 4)   # [j, b, a, part]
        kw = dict(fs=fs, window=win, nperseg=nfft, noverlap=0, detrend=False)
        for a in range(nch):
            for b in range(nch):
                for scaling, part in (("spectrum", 0), ("density", 2)):
                    _, p = signal.csd(X[:, a], X[:, b], scaling=scaling, average="mean", **kw)
                    want = p[bins]
                    mine = got[:, b, a, part] + 1j * got[:, b, a, part + 1]
                    rel = np.abs(mine - want) / np.abs(want)
                    worst = max(worst, float(rel.max()))
                    if not np.all(rel <= RTOL):
                        print(f"FAIL csd {name} nfft={nfft} fs={fs} ({a},{b}) {scaling}: "
                              f"max rel {rel.max():.3g}")
                        failures += 1
                if a < b:
                    _, c = signal.coherence(X[:, a], X[:, b], **kw)
                    sab = got[:, b, a, 2] + 1j * got[:, b, a, 3]
                    mine = np.abs(sab) ** 2 / (got[:, a, a, 2] * got[:, b, b, 2])
                    rel = np.abs(mine - c[bins]) / np.abs(c[bins])
                    worst = max(worst, float(rel.max()))
                    if not np.all(rel <= RTOL):
                        print(f"FAIL coherence {name} nfft={nfft} ({a},{b}): max rel {rel.max():.3g}")
                        failures += 1
    return finish(failures, worst, at, lines, "scipy.signal.csd / coherence")

if __name__ == "__main__":
    sys.exit(main())
