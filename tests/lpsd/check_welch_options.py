#!/usr/bin/python3
"""With options zumka_lpsd_core must give what scipy.signal.welch gives with
detrend='constant' (detrend 1) or 'linear' (detrend 2) and noverlap =
nfft - D, at integer bins and integer steps D = nfft * (1 - overlap), to
about 1e-10 relative; nav must be scipy's number of segments.  The data
ride on a large offset and slope, which the detrending must remove without
loss.

Usage: check_welch_options.py <lpsd_cli>   (exits 1 when a check fails)
"""
import sys

import numpy as np
from scipy import signal

from check_welch import data_request, finish, run_cli, spectrum_request

RTOL = 1e-10


def main():
    cli = sys.argv[1]
    rng = np.random.default_rng(99)
    nx = 30000
    x = rng.standard_normal(nx) + 1e4 + 1e-4 * np.arange(nx)
    fs = 1000.0
    failures = 0
    worst = 0.0
    cases = []
    # (nfft, step D): overlaps 0, 0.5, 0.75, 0.82 (rounded to whole steps)
    for nfft, step in ((100, 100), (100, 50), (1000, 500), (1000, 250), (4000, 720),
                       (256, 46), (30000, 30000)):
        for detrend, scipy_detrend in ((1, "constant"), (2, "linear")):
            cases.append((nfft, step, detrend, scipy_detrend))
    requests = [data_request(x)]
    bins_of = []
    for nfft, step, detrend, _ in cases:
        overlap = 1.0 - step / nfft
        assert nfft * (1.0 - overlap) == step or abs(nfft * (1.0 - overlap) - step) < 1e-9
        # Bin 1 of a line taken out is ill-conditioned (a ramp's leakage peaks
        # there): scipy and this core each differ from a long-double
        # reference by about 1e-9, so it is left to constant detrending.
        bins = sorted({1, 2, 5, nfft // 7, nfft // 3, nfft // 2 - 1} - {0}
                      - ({1} if detrend == 2 else set()))
        bins = [b for b in bins if 0 < b < nfft // 2]
        bins_of.append(bins)
        requests.append(f"options {detrend} {overlap!r}\n")
        requests.append(spectrum_request(fs, "Hanning", "none",
                                         [(float(b), float(nfft)) for b in bins]))
    lines = run_cli(cli, "".join(requests))
    at = 0
    for (nfft, step, detrend, scipy_detrend), bins in zip(cases, bins_of):
        got = np.array([[float(v) for v in line.split()] for line in lines[at:at + len(bins)]])
        at += len(bins)
        win = signal.get_window("hann", nfft)
        noverlap = nfft - step
        K = (nx - noverlap) // step
        if not np.all(got[:, 3] == K):
            print(f"FAIL nfft={nfft} step={step}: nav {got[0, 3]} vs {K}")
            failures += 1
        for scaling, col in (("density", 1), ("spectrum", 0)):
            _, p = signal.welch(x, fs=fs, window=win, nperseg=nfft, noverlap=noverlap,
                                detrend=scipy_detrend, scaling=scaling, average="mean")
            want = p[bins]
            rel = np.abs(got[:, col] - want) / np.abs(want)
            worst = max(worst, float(rel.max()))
            if not np.all(rel <= RTOL):
                print(f"FAIL nfft={nfft} step={step} detrend={scipy_detrend} {scaling}: "
                      f"max rel {rel.max():.3g}")
                failures += 1
    return finish(failures, worst, at, lines, "scipy.signal.welch with detrending and overlap")


if __name__ == "__main__":
    sys.exit(main())
