#!/usr/bin/python3
"""Cross-check of library windows against scipy.signal.windows.

Usage: scipy_windows.py <path to specwin_dump_tool>

* Periodic (sym=False) scipy windows against the library's samples:
  hann = Hanning, hamming = Hamming, bartlett = Bartlett,
  nuttall = Nuttall4c, blackmanharris = BH92, kaiser(beta = pi*alpha) = Kaiser,
  to 1e-13 in absolute value (the windows peak at 1).
* I0 and its scaled form against scipy.special.i0 / i0e.
* The measured nenbw of every catalogue window at a large nfft against the
  catalogue figure, to half a unit in the last decimal the figure shows.
Exits non-zero on any failure.
"""
import subprocess
import sys

import numpy as np
from scipy.signal import windows
from scipy.special import i0, i0e

TOOL = sys.argv[1]
failures = []


def run(*args):
    out = subprocess.run([TOOL, *map(str, args)], check=True, capture_output=True,
                         text=True).stdout
    return out.splitlines()


def window(name, nfft, psll=None):
    args = [name, nfft] + ([psll] if psll is not None else [])
    lines = run(*args)
    head = dict(line.split(" ", 1) for line in lines[:5])
    samples = np.array([float(v) for v in lines[5:]])
    assert len(samples) == nfft, (name, nfft, len(samples))
    return head, samples


def check(label, ok, detail=""):
    if not ok:
        failures.append(f"{label}: {detail}")


# --- samples against scipy ------------------------------------------------
TOL = 1e-13
pairs = [
    ("Hanning", lambda n: windows.hann(n, sym=False)),
    ("Hamming", lambda n: windows.hamming(n, sym=False)),
    ("Bartlett", lambda n: windows.bartlett(n, sym=False)),
    ("Nuttall4c", lambda n: windows.nuttall(n, sym=False)),
    ("BH92", lambda n: windows.blackmanharris(n, sym=False)),
]
n_checked = 0
# nfft = 1 is left out: scipy returns [1.0] for a one-point window by
# convention, where the periodic formula (and the library) give w(0).
for nfft in (2, 3, 16, 17, 1000, 4097, 65536):
    for name, ref in pairs:
        _, w = window(name, nfft)
        err = np.max(np.abs(w - ref(nfft)))
        check(f"{name} nfft={nfft}", err <= TOL, f"max |diff| = {err:.3g}")
        n_checked += 1
    for psll in (25, 60, 100, 150, 200, 250):
        head, w = window("Kaiser", nfft, psll)
        beta = np.pi * float(head["alpha"])
        err = np.max(np.abs(w - windows.kaiser(nfft, beta, sym=False)))
        check(f"Kaiser({psll}) nfft={nfft}", err <= TOL, f"max |diff| = {err:.3g}")
        n_checked += 1

# --- I0 -----------------------------------------------------------------------
xs = [0.0, 1e-20, 1e-10, 0.5, 1.0, 3.0, 7.5, 14.999, 15.0, 15.001, 25.0, 31.4, 100.0,
      500.0, 700.0, -2.5, -40.0]
rows = run("i0", *[repr(x) for x in xs])
for x, row in zip(xs, rows):
    v, ve = (float(t) for t in row.split())
    for label, got, want in (("i0", v, i0(x)), ("i0e", ve, i0e(x))):
        rel = abs(got - want) / abs(want)
        check(f"{label}({x})", rel <= 4e-15, f"{got!r} vs scipy {want!r}, rel {rel:.3g}")

# Near xmax scipy's I0 overflows; the library's stays finite: compare logs.
big = 713.9
v, ve = (float(t) for t in run("i0", repr(big))[0].split())
check("i0(713.9) finite", np.isfinite(v), repr(v))
check("i0(713.9)", abs(np.log(v) - (big + np.log(i0e(big)))) <= 1e-13 * big, repr(v))
check("i0e(713.9)", abs(ve - i0e(big)) <= 4e-15 * i0e(big), repr(ve))

# --- measured nenbw against the catalogue figure ----------------------------
# The figures as printed in the catalogue (strings: their last decimal sets
# the tolerance).
FIGURES = {
    "Rectangular": "1.0", "Welch": "1.2", "Bartlett": "1.3333", "Hanning": "1.5",
    "Hamming": "1.3628", "Nuttall3": "1.9444", "Nuttall4": "2.31", "Nuttall3a": "1.7721",
    "Nuttall3b": "1.7037", "Nuttall4a": "2.1253", "BH92": "2.0044", "Nuttall4b": "2.0212",
    "Nuttall4c": "1.9761", "SFT3F": "3.1681", "SFT3M": "2.9452", "FTNI": "2.9656",
    "SFT4F": "3.797", "SFT5F": "4.3412", "SFT4M": "3.3868", "FTHP": "3.4279",
    "HFT70": "3.4129", "FTSRS": "3.7702", "SFT5M": "3.8852", "HFT90D": "3.8832",
    "HFT95": "3.8112", "HFT116D": "4.2186", "HFT144D": "4.5386", "HFT169D": "4.8347",
    "HFT196D": "5.1134", "HFT223D": "5.3888", "HFT248D": "5.6512",
}
NFFT = 1 << 16
for name, fig in FIGURES.items():
    head, w = window(name, NFFT)
    measured = float(head["nenbw"])
    decimals = len(fig.split(".")[1])
    tol = 0.5 * 10.0 ** -decimals
    check(f"nenbw {name}", abs(measured - float(fig)) <= tol,
          f"measured {measured:.6f} vs catalogue {fig}")
    # The reported value is the one computed from the samples.
    direct = np.sum(w * w) * NFFT / np.sum(w) ** 2
    check(f"nenbw {name} from samples", abs(measured - direct) <= 1e-12 * direct,
          f"{measured!r} vs {direct!r}")
    n_checked += 1

if failures:
    print("\n".join(failures))
    print(f"{len(failures)} failure(s)")
    sys.exit(1)
print(f"ok: {n_checked} window checks, {len(xs)} I0 arguments")
