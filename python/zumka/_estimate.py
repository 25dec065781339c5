"""The log-frequency estimates: lpsd, lcsd, ltfe, lcohere.

Each function takes the steps of its Octave counterpart (zumka_lpsd,
zumka_lcsd, zumka_ltfe, zumka_lcohere) in the same order and with the
same arithmetic, so that it gives the same bits: the plan, the window,
the estimate, the degrees of freedom and the intervals come from the C++
libraries; what is done here is elementwise IEEE arithmetic in Octave's
order, and the libm functions Octave calls (through ``math``).
"""

import math
import warnings

import numpy as np

from . import _zumka
from ._zumka import ZumkaError

__all__ = ["lpsd", "lcsd", "ltfe", "lcohere", "lpsd_plan", "window", "window_names", "Spectrum"]

_DETREND = {"none": 0, "mean": 1, "constant": 1, "linear": 2}


def _fail(fn, what, msg):
    raise ZumkaError(f"zumka:{fn}:{what}: zumka.{fn}: {msg}")


class Spectrum:
    """A full result: the estimate, its frequencies and its statistics.

    Attributes (those that apply to the function that made it): f, Pxx
    (density), P (power spectrum), Pxy, H, coh, enbw, nav (segments
    averaged), dof (equivalent degrees of freedom), ci (interval of the
    level `confidence`, (..., nf, 2)), and the settings used: detrend,
    trendfit, overlap (percent), window, confidence, average, prewhiten,
    tone, tone_removed.
    """

    def __init__(self, **fields):
        self.__dict__.update(fields)

    def __repr__(self):
        keys = ", ".join(sorted(self.__dict__))
        return f"Spectrum({keys})"


# ---- windows and plans -------------------------------------------------


def window_names():
    """The names of the window catalogue (besides 'Kaiser' and 'Flattop')."""
    return list(_zumka.window_names())


def window(name, N, psll=None):
    """The samples of a catalogue window and its figures of merit.

    Returns a dict: name, alpha, psll, rov (recommended overlap, %),
    nenbw, w3db, flatness, ws, ws2, nfft and win (N samples).  'Kaiser'
    and 'Flattop' take the level psll in dB (default 120).
    """
    if not isinstance(name, str):
        _fail("window", "badName", "the window name must be a string")
    n = _count(N, "window", "badLength", "N")
    return _zumka.window(name, n, psll)


def _count(v, fn, what, name, low=1, high=2147483647):
    try:
        d = float(v)
    except (TypeError, ValueError):
        _fail(fn, what, f"{name} must be a whole number from {low} to {high}")
    if not (math.isfinite(d) and d == math.floor(d) and low <= d <= high):
        _fail(fn, what, f"{name} must be a whole number from {low} to {high}")
    return int(d)


def lpsd_plan(nx, fs, Jdes=None, Kdes=None, Kmin=None, overlap=0, *, frequency_range=None,
              frequencies=None):
    """The frequency plan of a record of nx samples: (f, r, m, L).

    As zumka_lpsd_plan: Jdes frequencies (default 1000) log-spaced from
    fs*Kmin/nx to fs/2 (or over frequency_range, or at the given
    frequencies), each with a segment of length L and bin m, at least Kmin
    (default 2) and about Kdes (default 100) averages, segments overlapping
    by `overlap` percent.
    """
    return _plan("lpsd_plan", nx, fs, Jdes, Kdes, Kmin, overlap, frequency_range, frequencies)


def _scalar(v, fn, what, name):
    if isinstance(v, (complex, np.complexfloating)) or (
            isinstance(v, np.ndarray) and (v.size != 1 or np.iscomplexobj(v))):
        _fail(fn, what, f"{name} must be a real scalar")
    try:
        return float(v)
    except (TypeError, ValueError):
        _fail(fn, what, f"{name} must be a real scalar")


def _plan(fn, nx, fs, Jdes, Kdes, Kmin, overlap, frange, fvec):
    nx = _scalar(nx, fn, "badNx", "nx")
    fs = _scalar(fs, fn, "badFs", "fs")
    kdes = 100.0 if Kdes is None else _scalar(Kdes, fn, "badKdes", "Kdes")
    kmin = 2.0 if Kmin is None else _scalar(Kmin, fn, "badKmin", "Kmin")
    ov = 0.0 if overlap is None else _scalar(overlap, fn, "badOverlap", "overlap")
    if fvec is not None:
        if Jdes is not None:
            _fail(fn, "badJdes", "give Jdes or frequencies, not both")
        fq = np.asarray(fvec)
        if np.iscomplexobj(fq) or fq.ndim > 1 or fq.size == 0 or not np.all(np.isfinite(fq)):
            _fail(fn, "badRange", "frequencies must be a non-empty vector of finite frequencies in Hz")
        return _zumka.plan_at(nx, fs, np.asarray(fq, dtype=np.float64).ravel(), kdes, kmin, ov, fn)
    lo = hi = 0.0
    if frange is not None:
        r = np.asarray(frange, dtype=np.float64).ravel() if not np.iscomplexobj(frange) else None
        if r is None or r.size != 2 or not np.all(np.isfinite(r)) or not (0 < r[0] < r[1]):
            _fail(fn, "badRange", "frequency_range must be (fmin, fmax), finite, 0 < fmin < fmax")
        lo, hi = float(r[0]), float(r[1])
    J = None if Jdes is None else _scalar(Jdes, fn, "badJdes", "Jdes")
    return _zumka.plan(nx, fs, J, kdes, kmin, ov, lo, hi, fn)


# ---- options -------------------------------------------------------------


class _Options:
    pass


def _options(fn, detrend, trendfit, prewhiten, overlap, confidence, fast, average, threads):
    o = _Options()
    if not isinstance(detrend, str) or detrend.lower() not in _DETREND:
        _fail(fn, "badDetrend", "detrend must be 'none', 'mean' (or 'constant') or 'linear'")
    o.detrend = "mean" if detrend.lower() == "constant" else detrend.lower()
    if not isinstance(trendfit, str) or trendfit.lower() not in ("taper", "plain"):
        _fail(fn, "badTrendFit", "trendfit must be 'taper' (the mean or line fitted with the "
              "window's weights) or 'plain'")
    o.trendfit = trendfit.lower()
    if isinstance(prewhiten, str) and prewhiten.lower() in ("auto", "none"):
        o.prewhiten = "auto" if prewhiten.lower() == "auto" else 0
    elif not isinstance(prewhiten, str) and np.isscalar(prewhiten) and prewhiten in (0, 1, 2):
        o.prewhiten = int(prewhiten)
    else:
        _fail(fn, "badPrewhiten", "prewhiten must be 'auto', 'none' or the order 0, 1 or 2")
    if isinstance(overlap, str) and overlap.lower() == "rov":
        o.overlap = "rov"
    else:
        v = _scalar(overlap, fn, "badOverlap", "overlap") if not isinstance(overlap, str) else -1
        if not (0 <= v < 100):
            _fail(fn, "badOverlap", "overlap must be a percentage from 0 to below 100, or 'rov' "
                  "(the window's recommended overlap)")
        if 0 < v < 1:
            warnings.warn(f"zumka:{fn}:overlapPercent: zumka.{fn}: overlap is in percent: {v:g} "
                          f"is {v:g} % of a segment (half overlap is overlap=50)", stacklevel=3)
        o.overlap = v
    c = _scalar(confidence, fn, "badConfidence", "confidence")
    if not (0 < c < 1):
        _fail(fn, "badConfidence", "confidence must be a level between 0 and 1 (0.95 for 95 %)")
    o.confidence = c
    if fast not in (True, False, 0, 1):
        _fail(fn, "badFast", "fast must be True or False")
    o.fast = bool(fast)
    if not isinstance(average, str) or average.lower() not in ("mean", "median"):
        _fail(fn, "badAverage", "average must be 'mean' or 'median' (their median, corrected for "
              "its bias: robust to glitches)")
    o.average = average.lower()
    if threads is None:
        threads = 0
    t = _scalar(threads, fn, "badThreads", "threads")
    if not (t == math.floor(t) and 0 <= t <= 1024):
        _fail(fn, "badThreads", "threads must be a whole number from 1 to 1024, or 0 for every "
              "available CPU")
    o.threads = int(t)
    return o


def _window_of(fn, win):
    """The window as the cores take it: zumka_specwin's figures of the
    name (and level) given."""
    psll = None
    if isinstance(win, dict) and "name" in win:
        name, psll = win["name"], win.get("psll")
    elif isinstance(win, (tuple, list)) and len(win) == 2 and isinstance(win[0], str):
        name, psll = win[0], _scalar(win[1], fn, "badWindow", "the window's level")
    elif isinstance(win, str):
        name = win
    else:
        _fail(fn, "badWindow", "window must be a window name, (name, psll) or a dict of "
              "zumka.window")
    try:
        return _zumka.window(name, 2, psll)
    except ZumkaError as e:
        text = str(e).split(": ", 2)[-1]
        what = str(e).split(":")[2]
        _fail(fn, "badWindow" if what == "badName" else what, text)


def _data(fn, name, x, axis):
    """x as (channels, samples), C-contiguous float64, the samples along
    `axis`; the shape of the channels."""
    a = np.asarray(x)
    if np.iscomplexobj(a):
        _fail(fn, "badX", f"{name} must be real (complex data: give the real and imaginary "
              "parts as channels)")
    if a.dtype.kind not in "biuf":
        _fail(fn, "badX", f"{name} must be a real numeric array, not {a.dtype}")
    if a.ndim == 0:
        _fail(fn, "badX", f"{name} must have at least one dimension of samples")
    try:
        a = np.moveaxis(a, axis, -1)
    except np.AxisError:
        _fail(fn, "badAxis", f"axis {axis} does not exist for {name} of {a.ndim} dimension(s)")
    if a.size == 0:
        _fail(fn, "empty" + name[0].upper(), f"{name} is empty")
    lead = a.shape[:-1]
    X = np.ascontiguousarray(a.reshape(-1, a.shape[-1]), dtype=np.float64)
    if not np.isfinite(X).all():
        bad = np.argwhere(~np.isfinite(X))[0]
        what = "NaN" if np.isnan(X[tuple(bad)]) else "infinite"
        _fail(fn, "badData", f"{name} has a {what} sample (channel {bad[0]}, sample {bad[1]}); "
              "the data must be finite")
    return X, lead


# ---- the estimate ----------------------------------------------------------


def _movmedian5(v):
    n = v.size
    out = np.empty(n)
    for i in range(n):
        out[i] = np.median(v[max(0, i - 2):min(n, i + 3)])
    return out


def _pilot_bins(f, L, nx):
    low = np.nonzero(f <= 100 * f[0])[0]
    if low.size < 4 or nx - 2 < np.max(np.floor(L[low] + 0.5)):
        return None
    n = low.size
    # Octave's round (half away from zero) of its linspace
    pts = np.linspace(min(3, n - 3), n, min(8, n))
    idx = np.unique(np.floor(pts + 0.5).astype(np.int64))
    return low[idx - 1]


def _order_of_slope(fj, Sxx, g, detrend):
    if detrend > 0:
        Sxx = Sxx / g
    ok = (Sxx > 0) & np.isfinite(Sxx)
    if np.count_nonzero(ok) < 4:
        return 0
    u = np.log(fj[ok])
    v = np.log(Sxx[ok])
    u = u - np.mean(u)
    slope = float(u @ (v - np.mean(v))) / float(u @ u)
    if slope <= -3:
        return 2
    if slope <= -1:
        return 1
    return 0


class _Run:
    """One call of the library's estimator on the channels of X."""

    def __init__(self, fn, X, fs_core, m, L, w, opts, core):
        self.fn, self.X, self.fs, self.w, self.opts, self.core = fn, X, fs_core, w, opts, core
        self.m, self.L = m, L

    def __call__(self, X, sel=None, pairs="same"):
        m, L = (self.m, self.L) if sel is None else (self.m[sel], self.L[sel])
        c = self.core
        p = c["pairs"] if pairs == "same" else pairs
        cross = 0 if X.shape[0] == 1 else 1
        if cross == 0:
            p = None
        r = _zumka.run(X, self.fs, m, L, self.w["name"], self.w["psll"], self.opts.threads,
                       c["detrend"], c["overlap"], c["fast"], c["taper_trend"], c["average"],
                       p, cross, self.fn)
        return _Parts(r, m.size, X.shape[0], p)


class _Parts:
    """The cores' outputs as arrays of the frequency first: (nf,) for one
    channel, (nf, P) for pairs, (nf, C, C) for every pair; complex where
    the cross terms are."""

    def __init__(self, r, nf, nch, pairs):
        def shape(re, im):
            if nch == 1 and pairs is None:
                v = re
            elif pairs is not None:
                P = len(pairs)
                v = re.reshape(P, nf).T
                if im is not None:
                    v = _complex(v, im.reshape(P, nf).T)
            else:
                v = re.reshape(nch, nch, nf).transpose(2, 1, 0)
                if im is not None:
                    v = _complex(v, im.reshape(nch, nch, nf).transpose(2, 1, 0))
            return v

        self.S = shape(r["S"], r["S_im"])
        self.Sxx = shape(r["Sxx"], r["Sxx_im"])
        self.enbw, self.nav, self.g, self.tone = r["enbw"], r["nav"], r["gain"], r["tone"]

    def select(self, keep):
        out = _Parts.__new__(_Parts)
        out.S, out.Sxx = self.S[keep], self.Sxx[keep]
        out.enbw, out.nav, out.g, out.tone = (self.enbw[keep], self.nav[keep], self.g[keep],
                                              self.tone[keep])
        return out


def _complex(re, im):
    z = np.empty(re.shape, dtype=np.complex128)
    z.real = re
    z.imag = im
    return z


def _per_freq(v, like):
    """v (nf,) shaped to divide an array of the frequency first."""
    return v.reshape((-1,) + (1,) * (like.ndim - 1))


def _divide(A, v):
    """A ./ v, v real, one per frequency: the real and imaginary parts
    each divided, as Octave divides a complex array by a real one."""
    d = _per_freq(v, A)
    if np.iscomplexobj(A):
        return _complex(A.real / d, A.imag / d)
    return A / d


def _estimate(fn, X, fs, window, Jdes, Kdes, Kmin, opts, frange, fvec, pairs):
    """The steps of lpsd_estimate: the plan, the estimate (prewhitened
    where the spectrum is red), the detrending's and the median's
    corrections.  X: (C, nx).  Returns S, Sxx (frequency first), enbw,
    f, L, nav and the settings used."""
    fs = _scalar(fs, fn, "badFs", "fs")
    if not (math.isfinite(fs) and fs > 0):
        _fail(fn, "badFs", "fs must be a positive finite scalar")
    w = _window_of(fn, window if window is not None else "Hanning")
    nx = X.shape[1]
    if Jdes is not None:
        J = _scalar(Jdes, fn, "badJdes", "Jdes")
        if J > max(2, nx):
            _fail(fn, "badJdes", f"Jdes = {J:g} is more than x of {nx} samples can resolve (at "
                  f"most {max(2, nx)} frequencies, one per sample)")
    overlap = opts.overlap
    if overlap == "rov":
        overlap = float(w["rov"])
    dcode = _DETREND[opts.detrend]
    tapered = dcode > 0 and opts.trendfit == "taper"
    fast = opts.fast
    if fast and not _zumka.fast_available():
        fast = False
    core = {"detrend": dcode, "overlap": overlap / 100, "fast": int(fast),
            "taper_trend": int(tapered), "average": int(opts.average == "median"),
            "pairs": pairs if (pairs is not None and X.shape[0] > 1) else None}
    used = {"detrend": opts.detrend, "overlap": overlap, "window": w["name"],
            "confidence": opts.confidence, "win": w, "trendfit": opts.trendfit,
            "dof_detrend": dcode + 2 * tapered, "average": opts.average}
    try:
        f, r, m, L = _plan(fn, nx, fs, Jdes, Kdes, Kmin, overlap, frange, fvec)
    except ZumkaError as e:
        text = str(e)
        if ":shortRecord:" in text:
            k = 2.0 if Kmin is None else float(Kmin)
            _fail(fn, "shortRecord", f"x has {nx} samples; with Kmin = {k:g} it needs more "
                  f"than {2 * k:g}")
        raise
    used["m"] = m
    fs_core = fs if (fs == math.floor(fs) and 1 <= fs < 2 ** 31) else 1.0
    run = _Run(fn, X, int(fs_core), m, L, w, opts, core)

    d = opts.prewhiten
    plain = None
    if d == "auto" and dcode == 0:
        d = 0
    elif d == "auto":
        j = _pilot_bins(f, L, nx)
        d = 0
        if j is not None and X.shape[0] == 1:
            plain = run(X)
            d = _order_of_slope(f[j], plain.Sxx[j], plain.g[j], dcode)
        elif j is not None:
            out = run(np.ascontiguousarray(X[:1]), sel=j, pairs=None)
            d = _order_of_slope(f[j], out.Sxx, out.g, dcode)
    low = np.ones(f.size, dtype=bool)
    if d > 0 and nx - d >= np.max(np.floor(L + 0.5)):
        parts = run(np.ascontiguousarray(np.diff(X, d, axis=1)))
        level = parts.Sxx.real
        while level.ndim > 1:
            level = level[:, 0] if level.ndim == 2 else level[:, 0, 0]
        base = np.median(level[f <= 100 * f[0]])
        up = (f > 100 * f[0]) & (_movmedian5(level) > 4 * base)
        hits = np.nonzero(up)[0]
        if hits.size:
            low[hits[0]:] = False
            rest = run(X, sel=~low) if plain is None else plain.select(~low)
            for k in ("S", "Sxx", "enbw", "nav", "g", "tone"):
                getattr(parts, k)[~low] = getattr(rest, k)
    elif plain is not None:
        d = 0
        parts = plain
    else:
        d = 0
        parts = run(X)
    S, Sxx, enbw, nav, g, tone = parts.S, parts.Sxx, parts.enbw, parts.nav, parts.g, parts.tone
    if dcode > 0:
        Sxx = _divide(Sxx, g)
        if tapered:
            keep = tone >= 0.5
            S = S.copy()
            S[keep] = _divide(S[keep], tone[keep])
        else:
            S = _divide(S, g)
    if d > 0:
        colour = np.ones(f.size)
        colour[low] = _zumka.colour(f[low], fs, d)
        S = _divide(S, colour)
        Sxx = _divide(Sxx, colour)
    if opts.average == "median":
        lift = _median_lift(used, L, nav)
        S = _divide(S, lift)
        Sxx = _divide(Sxx, lift)
    used["prewhiten"] = d
    used["tone"] = tone
    if fs_core != fs:
        Sxx = Sxx * (fs_core / fs)
        enbw = enbw * (fs / fs_core)
    return S, Sxx, enbw, f, L, nav, used


def _shift(L, overlap):
    return np.maximum(1, np.floor(L + 0.5) * (1 - overlap / 100))


def _window_dof(used, L, K, kind=False):
    D = _shift(L, used["overlap"])
    w = used["win"]
    n = max(L.size, np.size(K))
    if n == 0:
        return np.zeros(0)
    return _zumka.dof(w["name"], w["psll"], np.asarray(L, float), np.asarray(K, float).ravel(),
                      D, used["m"], np.array([float(used["dof_detrend"])]), kind)


def _median_lift(used, L, K):
    nu = _window_dof(used, L, K)
    nu1 = _window_dof(used, L, np.ones(K.size))
    pairs = np.maximum(0, K * K * nu1 / (2 * nu) - K / 2)
    b, _, Dk = _zumka.median(np.asarray(K, float), 1.0)
    return 1 + (Dk / b) * pairs


def _plan_dof(L, nav, used, kind=False):
    nu = _window_dof(used, L, nav, kind)
    if used.get("average") == "median" and nav.size:
        _, eff, _ = _zumka.median(np.asarray(nav, float), 1.0)
        nu = nu * eff
    return nu


def _interval(P, nu, p):
    """lo, hi of P (frequency first), nu one per frequency."""
    return _zumka.interval(np.ascontiguousarray(P), np.ascontiguousarray(nu), p)


def _libm(fn, *arrays):
    """A libm function elementwise (the platform's, as Octave's)."""
    return np.frompyfunc(fn, len(arrays), 1)(*arrays).astype(np.float64)


def _cabs(z):
    """|z| as Octave's abs of a complex computes it (numpy's and Python's
    hypot may differ in the last bit)."""
    return _zumka.cabs(np.ascontiguousarray(z.real), np.ascontiguousarray(z.imag))


def _units(v, units):
    if units == "asd":
        return np.sqrt(v)
    if units == "db":
        return 10 * _libm(math.log10, v)
    return v


def _to_axis(v, lead, extra=0):
    """v of the frequency first (nf[, C], then `extra` axes such as the
    interval's two ends) to the caller's layout: the channels' shape, then
    the frequency, then the extra axes."""
    if v.ndim - extra > 1:
        v = np.moveaxis(v, 0, 1)  # (C, nf, ...)
        return v.reshape(lead + v.shape[1:])
    return v.reshape(lead + v.shape) if lead else v


def lpsd(x, fs=1.0, window="Hanning", Jdes=None, Kdes=None, Kmin=None, *, axis=-1,
         detrend="mean", trendfit="taper", prewhiten="auto", overlap="rov", confidence=0.95,
         fast=True, average="mean", frequency_range=None, frequencies=None, threads=0,
         units="psd", full=False):
    """Power spectral density on a logarithmic frequency axis.

    f, Pxx = lpsd(x, fs) gives the density of x (samples along `axis`,
    any leading axes channels) at Jdes (default 1000) frequencies
    log-spaced from 2 fs/nx to fs/2, each frequency with a segment of its
    own length (Kdes averages wished for, at least Kmin).  Options as
    zumka_lpsd's: detrend ('none', 'mean' (default), 'linear'), trendfit
    ('taper', 'plain'), prewhiten ('auto', 'none', 1, 2), overlap (percent
    or 'rov', the window's recommended one), confidence, fast, average
    ('mean', 'median'), frequency_range=(fmin, fmax), frequencies=[...],
    threads (0: every CPU), units ('psd', 'asd', 'db').  With full=True a
    Spectrum: f, Pxx, P, enbw, nav, dof, ci and the settings used.  The
    same bits as zumka_lpsd on the same samples and options.
    """
    fn = "lpsd"
    opts = _options(fn, detrend, trendfit, prewhiten, overlap, confidence, fast, average, threads)
    if not isinstance(units, str) or units.lower() not in ("psd", "asd", "db"):
        _fail(fn, "badUnits", "units must be 'psd', 'asd' or 'db'")
    units = units.lower()
    X, lead = _data(fn, "x", x, axis)
    C = X.shape[0]
    pairs = np.column_stack([np.arange(C), np.arange(C)])
    P, Pxx, enbw, f, L, nav, used = _estimate(fn, X, fs, window, Jdes, Kdes, Kmin, opts,
                                              frequency_range, frequencies, pairs)
    if not full:
        return f, _to_axis(_units(Pxx, units), lead)
    nu = _plan_dof(L, nav, used)
    lo, hi = _interval(Pxx, nu, used["confidence"])
    ci = np.stack([lo, hi], axis=-1)  # (nf, 2) or (nf, C, 2)
    return Spectrum(f=f, Pxx=_to_axis(_units(Pxx, units), lead),
                    P=_to_axis(_units(P, units), lead), enbw=enbw, nav=nav, dof=nu,
                    ci=_to_axis(_units(ci, units), lead, 1), detrend=used["detrend"],
                    overlap=used["overlap"], window=used["window"],
                    confidence=used["confidence"], trendfit=used["trendfit"],
                    average=used["average"], prewhiten=used["prewhiten"], tone=used["tone"],
                    tone_removed=used["tone"] < 0.9, units=units)


def _cross(fn, x, y, fs, window, Jdes, Kdes, Kmin, opts, axis, frange, fvec):
    """The steps of lpsd_cross: x one channel, y one or more; Pxy, Pxx,
    Pyy, f, coh, nav, L, used (frequency first)."""
    X, lead_x = _data(fn, "x", x, axis)
    if X.shape[0] != 1:
        _fail(fn, "badX", "x must be one channel (a vector, or a single channel along the "
              "leading axes)")
    Y, lead = _data(fn, "y", y, axis)
    if Y.shape[1] != X.shape[1]:
        _fail(fn, "sizeMismatch", f"y must have as many samples as x (x has {X.shape[1]}, y "
              f"has {Y.shape[1]} per channel)")
    Z = np.ascontiguousarray(np.vstack([X, Y]))
    ny = Y.shape[0]
    k = np.arange(1, ny + 1)
    pairs = np.vstack([[[0, 0]], np.column_stack([np.zeros(ny, int), k]),
                       np.column_stack([k, k])])
    _, Sxx, _, f, L, nav, used = _estimate(fn, Z, fs, window, Jdes, Kdes, Kmin, opts, frange,
                                           fvec, pairs)
    Pxx = Sxx[:, 0].real.copy()
    Pxy = Sxx[:, 1:ny + 1]
    if not np.iscomplexobj(Pxy):
        Pxy = _complex(Pxy, np.zeros(Pxy.shape))
    Pyy = np.ascontiguousarray(Sxx[:, ny + 1:].real)
    a = _cabs(Pxy)
    coh = (a * a) / (Pxx[:, None] * Pyy)
    if used["average"] == "median":
        coh = np.minimum(coh, 1)
    return Pxy, Pxx, Pyy, f, coh, nav, L, used, lead


def _cross_out(v, lead):
    """(nf, ny[, ...]) to the channels of y first, the frequency after."""
    v = np.moveaxis(v, 0, 1)
    return v.reshape(lead + v.shape[1:]) if lead else v.reshape(v.shape[1:])


_CROSS_DOC = """
    x is one channel, y one or more (the same samples along `axis`, any
    leading axes of y its channels); window, Jdes, Kdes, Kmin and the
    options as for lpsd."""


def lcsd(x, y, fs=1.0, window="Hanning", Jdes=None, Kdes=None, Kmin=None, *, axis=-1,
         detrend="mean", trendfit="taper", prewhiten="auto", overlap="rov", confidence=0.95,
         fast=True, average="mean", frequency_range=None, frequencies=None, threads=0):
    """Cross-spectral density of x and y on a logarithmic axis: f, Pxy
    (complex, conj(X) Y), as zumka_lcsd(x, y, fs, ...)."""
    fn = "lcsd"
    opts = _options(fn, detrend, trendfit, prewhiten, overlap, confidence, fast, average, threads)
    Pxy, _, _, f, _, _, _, _, lead = _cross(fn, x, y, fs, window, Jdes, Kdes, Kmin, opts, axis,
                                            frequency_range, frequencies)
    return f, _cross_out(Pxy, lead)


def ltfe(x, y, fs=1.0, window="Hanning", Jdes=None, Kdes=None, Kmin=None, *, axis=-1,
         detrend="mean", trendfit="taper", prewhiten="auto", overlap="rov", confidence=0.95,
         fast=True, average="mean", frequency_range=None, frequencies=None, threads=0,
         full=False):
    """Transfer function estimate H = Pxy / Pxx from x to y: f, H (full=True:
    a Spectrum with H, coh, nav, dof, ci (|H|'s interval), phase_ci), as
    zumka_ltfe."""
    fn = "ltfe"
    opts = _options(fn, detrend, trendfit, prewhiten, overlap, confidence, fast, average, threads)
    Pxy, Pxx, _, f, coh, nav, L, used, lead = _cross(fn, x, y, fs, window, Jdes, Kdes, Kmin, opts,
                                                     axis, frequency_range, frequencies)
    H = _divide(Pxy, Pxx)
    if not full:
        return f, _cross_out(H, lead)
    nu = _plan_dof(L, nav, used)
    mag, phase = _tf_ci(H, coh, nu / 2, used["confidence"])
    return Spectrum(f=f, H=_cross_out(H, lead), coh=_cross_out(coh, lead), nav=nav, dof=nu,
                    ci=_cross_out(mag, lead), phase_ci=_cross_out(phase, lead),
                    detrend=used["detrend"], overlap=used["overlap"], window=used["window"],
                    confidence=used["confidence"])


def lcohere(x, y, fs=1.0, window="Hanning", Jdes=None, Kdes=None, Kmin=None, *, axis=-1,
            detrend="mean", trendfit="taper", prewhiten="auto", overlap="rov", confidence=0.95,
            fast=True, average="mean", frequency_range=None, frequencies=None, threads=0,
            full=False):
    """Magnitude-squared coherence of x and y: f, coh (full=True: a Spectrum
    with coh, nav, dof, ci, bias, unbiased), as zumka_lcohere."""
    fn = "lcohere"
    opts = _options(fn, detrend, trendfit, prewhiten, overlap, confidence, fast, average, threads)
    _, _, _, f, coh, nav, L, used, lead = _cross(fn, x, y, fs, window, Jdes, Kdes, Kmin, opts,
                                                 axis, frequency_range, frequencies)
    if not full:
        return f, _cross_out(coh, lead)
    nu = _plan_dof(L, nav, used)
    nc = _plan_dof(L, nav, used, True)
    lo, hi, bias, unbiased = _coherence_ci(coh, nu / 2, used["confidence"], nc / 2)
    return Spectrum(f=f, coh=_cross_out(coh, lead), nav=nav, dof=nu,
                    ci=_cross_out(np.stack([lo, hi], axis=-1), lead), bias=bias,
                    unbiased=_cross_out(unbiased, lead), detrend=used["detrend"],
                    overlap=used["overlap"], window=used["window"],
                    confidence=used["confidence"])


for _f in (lcsd, ltfe, lcohere):
    _f.__doc__ += _CROSS_DOC


def _tf_ci(H, coh, n, p):
    """lpsd_tf_ci: |H|'s interval and the phase's, (nf, ny, 2) each."""
    n = n.reshape(-1, 1)
    m = 2 * (n * np.ones(H.shape)) - 2
    c = np.minimum(np.maximum(coh, 0), 1)
    a = _cabs(H)
    with np.errstate(divide="ignore", invalid="ignore"):
        k = _libm(math.pow, np.full(m.shape, 1 - p), -2 / np.maximum(m, 0)) - 1
        k[~(m > 0)] = np.inf
        r = a * np.sqrt(k * (1 - c) / c)
        r[~(r >= 0)] = np.inf
        d = _libm(math.asin, np.minimum(1, r / a))
    d[~(r < a)] = math.pi
    phi = _libm(math.atan2, H.imag, H.real)
    return (np.stack([np.maximum(0, a - r), a + r], axis=-1),
            np.stack([phi - d, phi + d], axis=-1))


def _erfinv(p):
    # the inverse error function by Newton steps on math.erf from a close start
    from statistics import NormalDist
    x = NormalDist().inv_cdf((1 + p) / 2) / math.sqrt(2)
    for _ in range(3):
        x -= (math.erf(x) - p) / (2 / math.sqrt(math.pi) * math.exp(-x * x))
    return x


def _coherence_ci(coh, n, p, nb):
    """lpsd_coherence_ci: the interval of the coherence, its bias and the
    estimate with the bias taken out."""
    n = n.reshape(-1, 1)
    nn = n * np.ones(coh.shape)
    c = np.minimum(np.maximum(coh, 0), 1)
    q = math.sqrt(2) * _erfinv(p)
    with np.errstate(divide="ignore", invalid="ignore"):
        b = 1 / (2 * np.maximum(nn - 1, 0))
        z = _atanh(np.sqrt(c)) - b
        s = np.sqrt(b)
        lo = _libm(math.tanh, np.maximum(0, z - q * s))
        hi = _libm(math.tanh, np.maximum(0, z + q * s))
    lo = lo * lo
    hi = hi * hi
    none = ~(nn > 1)
    lo[none] = 0
    hi[none] = 1
    fullc = (c >= 1) & ~none
    lo[fullc] = 1
    hi[fullc] = 1
    nb = nb.reshape(-1)
    with np.errstate(divide="ignore"):
        bias = np.minimum(1, 1 / np.maximum(nb, 0))
    nbb = nb.reshape(-1, 1) * np.ones(coh.shape)
    unbiased = (np.sqrt(nbb * np.maximum(0, nbb - 4 + 4 * c)) - (nbb - 2)) / 2
    unbiased[~(c > 1 / nbb)] = 0
    unbiased = np.minimum(1, np.maximum(0, unbiased))
    unbiased[none] = np.nan
    return lo, hi, bias, unbiased


def _atanh(v):
    out = np.empty(v.shape)
    flat, o = v.ravel(), out.ravel()
    for i, e in enumerate(flat):
        o[i] = math.inf if e >= 1 else math.atanh(e)
    return out
