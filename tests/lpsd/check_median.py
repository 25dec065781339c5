#!/usr/bin/python3
"""With opts.average = 1 zumka_lpsd_core and zumka_lcsd_core must give what
scipy.signal.welch and scipy.signal.csd give with average='median' (the
median of the segments' periodograms, the real and imaginary parts of the
cross terms each their own, over the median's bias), at integer bins and
integer steps D = nfft * (1 - overlap), with and without detrending, odd
and even numbers of segments; nav must be scipy's number of segments.
Densities to 1e-10 relative; cross terms to 1e-10 of the geometric mean of
the two channels' densities (a median of a cross term may lie near 0).

Usage: check_median.py <lpsd_cli>   (exits 1 when a check fails)
"""
import os
import sys

import numpy as np
from scipy import signal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_csd import channels_request  # noqa: E402
from check_welch import data_request, finish, run_cli, spectrum_request  # noqa: E402

TOL = 1e-10


def main():
    cli = sys.argv[1]
    rng = np.random.default_rng(4242)
    nx, nch = 20000, 2
    n = np.arange(nx)
    base = rng.standard_normal(nx)
    X = np.column_stack([base + 50.0 + 1e-4 * n,
                         signal.lfilter([0.3, 0.5], [1.0, -0.7], base)
                         + 0.5 * rng.standard_normal(nx) - 20.0])
    # a glitch: the median must not follow it
    X[7000, :] += 1e3
    fs = 1000.0
    failures = 0
    worst = 0.0
    # (nfft, step, detrend, scipy's detrend): segment counts odd and even
    cases = [(100, 100, 0, False), (100, 50, 1, "constant"), (1000, 500, 2, "linear"),
             (1000, 250, 1, "constant"), (256, 46, 0, False), (2000, 2000, 1, "constant"),
             (5000, 5000, 0, False)]
    requests = [data_request(X[:, 0]), channels_request(X), "average 1\n"]
    bins_of = []
    for nfft, step, detrend, _ in cases:
        # (the bin next to fs/2 is left out: its periodogram is not exponential,
        # which scipy's bias ignores and this core's does not)
        bins = sorted({2, 5, 12, nfft // 7, nfft // 3, nfft // 2 - 3})
        # (and bin 2 of a detrended segment, where the trend leaves it so)
        bins = [b for b in bins if (5 if detrend else 2) <= b < nfft // 2]
        bins_of.append(bins)
        overlap = 1.0 - step / nfft
        pairs = [(float(b), float(nfft)) for b in bins]
        requests.append(f"options {detrend} {overlap!r}\n")
        requests.append(spectrum_request(fs, "Hanning", "none", pairs))
        requests.append(spectrum_request(fs, "Hanning", "none", pairs).replace("spectrum", "cross", 1))
    lines = run_cli(cli, "".join(requests))
    at = 0
    for (nfft, step, detrend, scipy_detrend), bins in zip(cases, bins_of):
        nb = len(bins)
        one = np.array([[float(v) for v in line.split()] for line in lines[at:at + nb]])
        at += nb
        rows = np.array([[float(v) for v in line.split()] for line in lines[at:at + nb]])
        at += nb
        noverlap = nfft - step
        K = (nx - noverlap) // step
        what = f"nfft={nfft} step={step} detrend={scipy_detrend} K={K}"
        if not (np.all(one[:, 3] == K) and np.all(rows[:, -1] == K)):
            print(f"FAIL {what}: nav {one[0, 3]}, {rows[0, -1]} vs {K}")
            failures += 1
        win = signal.get_window("hann", nfft)
        kw = dict(fs=fs, window=win, nperseg=nfft, noverlap=noverlap, detrend=scipy_detrend,
                  average="median")
        for scaling, col in (("density", 1), ("spectrum", 0)):
            _, p = signal.welch(X[:, 0], scaling=scaling, **kw)
            rel = np.abs(one[:, col] - p[bins]) / p[bins]
            worst = max(worst, float(rel.max()))
            if not np.all(rel <= TOL):
                print(f"FAIL welch {what} {scaling}: max rel {rel.max():.3g}")
                failures += 1
        got = rows[:, 1:-1].reshape(nb, nch, nch, 4)   # [j, b, a, part]
        dens = [signal.welch(X[:, a], scaling="density", **kw)[1][bins] for a in range(nch)]
        for a in range(nch):
            for b in range(nch):
                _, p = signal.csd(X[:, a], X[:, b], scaling="density", **kw)
                mine = got[:, b, a, 2] + 1j * got[:, b, a, 3]
                err = np.abs(mine - p[bins]) / np.sqrt(dens[a] * dens[b])
                worst = max(worst, float(err.max()))
                if not np.all(err <= TOL):
                    print(f"FAIL csd {what} ({a},{b}): max {err.max():.3g}")
                    failures += 1
    return finish(failures, worst, at, lines, "scipy.signal.welch and csd with average='median'")


if __name__ == "__main__":
    sys.exit(main())
