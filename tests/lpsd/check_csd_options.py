#!/usr/bin/python3
"""With options zumka_lcsd_core must give, for every pair of channels, what
scipy.signal.csd gives with detrend='constant' (detrend 1) or 'linear'
(detrend 2) and noverlap = nfft - D, at integer bins and integer steps
D = nfft * (1 - overlap) (same periodic window, x_a conjugated), for both
scalings, to about 1e-10 relative; nav must be scipy's number of segments.
The channels ride on large offsets and slopes of their own, which the
detrending must remove without loss.

Usage: check_csd_options.py <lpsd_cli>   (exits 1 when a check fails)
"""
import os
import sys

import numpy as np
from scipy import signal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_csd import channels_request  # noqa: E402
from check_welch import (finish, parse_window, reference_window, run_cli,  # noqa: E402
                         spectrum_request, window_request)

RTOL = 1e-10


def main():
    cli = sys.argv[1]
    rng = np.random.default_rng(2468)
    nx, nch = 24000, 3
    n = np.arange(nx)
    base = rng.standard_normal(nx)
    X = np.column_stack([
        base + 1e4 + 1e-4 * n,
        signal.lfilter([0.3, 0.5], [1.0, -0.7], base) + 0.4 * rng.standard_normal(nx)
        - 3e3 + 2e-4 * n,
        rng.standard_normal(nx) + 5e3 - 1.5e-4 * n])
    fs = 1000.0
    failures = 0
    worst = 0.0
    # (name, psll, scipy's window or None for the library's samples, lowest
    # bin).  The offsets are 1e4 times the noise: an error of a rounding in a
    # segment's mean or slope leaks into the bins where the window's transform
    # is large, which differs from a long-double evaluation by up to about 1e-9
    # in scipy and in this core alike.  Hanning's transform vanishes at whole
    # bins from 2 on; the wide windows are checked outside their main lobes.
    windows = [("Hanning", "none", "hann", 1), ("Kaiser", "150", "kaiser", 12),
               ("HFT248D", "none", None, 12)]
    # (nfft, step D): overlaps 0, 0.5, 0.75, 0.82 (rounded to whole steps), one segment
    steps = ((100, 100), (100, 50), (1000, 500), (1000, 250), (4000, 720), (256, 46),
             (24000, 24000))
    cases = [(w, nfft, step, detrend, scipy_detrend) for w in windows for nfft, step in steps
             for detrend, scipy_detrend in ((1, "constant"), (2, "linear"))]
    lines = run_cli(cli, "".join(window_request(w[0], nfft, w[1]) for w, nfft, *_ in cases))
    samples = [parse_window(lines[2 * i:2 * i + 2], case[1]) for i, case in enumerate(cases)]
    requests = [channels_request(X)]
    bins_of = []
    for (name, psll, _, lowest), nfft, step, detrend, _ in cases:
        overlap = 1.0 - step / nfft
        assert abs(nfft * (1.0 - overlap) - step) < 1e-9
        # Bin 1 of a line taken out is ill-conditioned (see check_welch_options.py);
        # so is bin 2 of a line over the whole record, where scipy differs from a
        # long-double evaluation by about 1e-9 and this core by about 1e-13.
        skip = set()
        if detrend == 2:
            skip = {1, 2} if nfft == nx else {1}
        bins = sorted({1, 2, 5, 12, nfft // 7, nfft // 3, nfft // 2 - 1} - skip)
        bins = [b for b in bins if lowest <= b < nfft // 2]
        bins_of.append(bins)
        requests.append(f"options {detrend} {overlap!r}\n")
        requests.append(spectrum_request(fs, name, psll, [(float(b), float(nfft)) for b in bins])
                        .replace("spectrum", "cross", 1))
    lines = run_cli(cli, "".join(requests))
    at = 0
    for ((name, psll, scipy_name, _), nfft, step, detrend, scipy_detrend), bins, (alpha, ours) in zip(
            cases, bins_of, samples):
        rows = np.array([[float(v) for v in line.split()] for line in lines[at:at + len(bins)]])
        at += len(bins)
        what = f"{name} nfft={nfft} step={step} detrend={scipy_detrend}"
        noverlap = nfft - step
        K = (nx - noverlap) // step
        # rows: enbw, (Re S, Im S, Re Sxx, Im Sxx) of (a, b) with a fastest, nav
        if not np.all(rows[:, -1] == K):
            print(f"FAIL {what}: nav {rows[0, -1]} vs {K}")
            failures += 1
        got = rows[:, 1:-1].reshape(len(bins), nch, nch, 4)   # [j, b, a, part]
        win = reference_window(scipy_name, alpha, nfft, ours)
        kw = dict(fs=fs, window=win, nperseg=nfft, noverlap=noverlap, detrend=scipy_detrend,
                  average="mean")
        for a in range(nch):
            for b in range(nch):
                for scaling, part in (("density", 2), ("spectrum", 0)):
                    _, p = signal.csd(X[:, a], X[:, b], scaling=scaling, **kw)
                    want = p[bins]
                    mine = got[:, b, a, part] + 1j * got[:, b, a, part + 1]
                    rel = np.abs(mine - want) / np.abs(want)
                    worst = max(worst, float(rel.max()))
                    if not np.all(rel <= RTOL):
                        print(f"FAIL csd {what} ({a},{b}) {scaling}: max rel {rel.max():.3g}")
                        failures += 1
    return finish(failures, worst, at, lines,
                  "scipy.signal.csd with detrending and overlap")


if __name__ == "__main__":
    sys.exit(main())
