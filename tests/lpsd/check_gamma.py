"""The inverse regularised incomplete gamma function of the LPSD library
against scipy.special.gammaincinv / gammainccinv (and chi2.ppf), on a table
of (p, nu) from nu = 0.1 to nu = 2e15.

usage: check_gamma.py <lpsd_stats_cli>
"""
import subprocess
import sys

import numpy as np
from scipy.special import gammaincinv, gammainccinv
from scipy.stats import chi2

EPS = np.finfo(float).eps
nus = [0.1, 1, 1.5, 2, 3, 5, 10, 17.3, 30, 100, 199, 1e3, 2e4 - 2, 2e4 + 2, 1e5, 1e6, 1e8, 1e10,
       2e15]
ps = [1e-300, 1e-100, 1e-10, 1e-4, 0.005, 0.025, 0.05, 0.16, 0.5, 0.84, 0.95, 0.975, 0.995]
rows = [(nu / 2, p) for nu in nus for p in ps]
text = "".join("%.17g %.17g\n" % r for r in rows)
out = subprocess.run([sys.argv[1]], input=text, capture_output=True, text=True, check=True)
got = np.array([[float(v) for v in line.split()] for line in out.stdout.splitlines()])
a = np.array([r[0] for r in rows])
p = np.array([r[1] for r in rows])
want_lower = gammaincinv(a, p)
want_upper = gammainccinv(a, p)
failed = 0
worst = 0.0
for i in range(len(rows)):
    for side, x, w in (("lower", got[i, 0], want_lower[i]), ("upper", got[i, 1], want_upper[i])):
        # scipy's own lower tail is off by up to 1e-6 for a above 1e6, by
        # 4e-14 at a = 5e5 and in the far tails (p below 1e-10, where
        # P(1, x) = 1 - e^-x shows it); the C++ tests take the far tails
        # from closed forms.  A quantile below the smallest double is 0 on
        # both sides.
        if side == "lower" and (a[i] > 1e5 or p[i] < 1e-10):
            continue
        if w == 0.0 or x == 0.0:
            ok = w < 1e-300 and x < 1e-300
            err = 0.0
        else:
            err = abs(x / w - 1.0)
            # a relative error d of P moves x by d/a for small a; scipy itself
            # is within some 30 ulp of the quantile (erfc at a = 1/2)
            ok = err <= 64 * EPS * max(1.0, 1.0 / a[i])
            worst = max(worst, err / max(1.0, 1.0 / a[i]))
        if not ok:
            failed += 1
            print("FAIL %s a = %.17g p = %.3g: %.17g, scipy %.17g (%.2e)"
                  % (side, a[i], p[i], x, w, err))
# the interval's quantiles through chi2.ppf
for nu in (1, 2, 10, 100, 1e4):
    for tail in (0.025, 0.005):
        x = 2 * got[rows.index((nu / 2, tail)), 0] if (nu / 2, tail) in rows else None
        if x is not None and abs(x / chi2.ppf(tail, nu) - 1) > 64 * EPS * max(1, 2 / nu):
            failed += 1
            print("FAIL chi2.ppf(%g, %g)" % (tail, nu))
print("inverse gamma: %d cases, worst %.2e (in eps %.1f), %d failed"
      % (2 * len(rows), worst, worst / EPS, failed))
sys.exit(1 if failed else 0)
