"""The accumulating estimate: a record fed in blocks, read at any time, and
the states of adjacent stretches merged (zumka_lpsd_open, zumka_lpsd_feed,
zumka_lpsd_result, zumka_lcsd_result and zumka_lpsd_merge in Octave)."""

import math

import numpy as np

from . import _zumka
from ._estimate import (Spectrum, _divide, _fail, _interval, _options, _Parts, _plan,
                        _plan_dof, _scalar, _window_of)

__all__ = ["LpsdStream"]


class LpsdStream:
    """An LPSD estimate fed consecutive blocks of a record.

    s = LpsdStream(fs, nx) plans the frequencies for a record of nx
    samples (the plan is fixed at the start: nx is the length expected);
    s.feed(block) adds the samples that follow (any number, the channels
    along the leading axis: (channels, nb), or (nb,) for one channel);
    s.result() gives f, Pxx of the segments completed so far (NaN where a
    frequency has none yet; full=True: a Spectrum with P, enbw, nav, dof,
    ci, fed).  After the whole record the result is the bits of
    lpsd(x, fs, ..., prewhiten=0) (and of zumka_lpsd_result in Octave).

    Options: window, Jdes, Kdes, Kmin, overlap, fast, confidence,
    frequency_range, frequencies, threads as for lpsd; detrend 'mean'
    (default: the mean fitted with the window's weights) or 'none';
    channels (their number), cross (True: every pair's cross-spectrum,
    cross_result()), start (the record's sample the state starts at: for
    the stretches of a record worked apart and merged),
    kernel_memory (megabytes of kernels kept between feeds: less work for
    small blocks, the same bits).

    A refused feed leaves the state as it was.  s.merge(t) is the state
    of s's stretch followed by t's (t.start == s.start + s.fed), within
    rounding of the one-call estimate.  States are plain float64 arrays
    (s.state); a stream pickles (its request and its state).
    """

    def __init__(self, fs, nx, window="Hanning", Jdes=None, Kdes=None, Kmin=None, *,
                 channels=1, cross=False, start=0, kernel_memory=0, detrend="mean",
                 overlap="rov", fast=True, confidence=0.95, frequency_range=None,
                 frequencies=None, threads=0, pairs=None, _state=None, _fed=0):
        fn = "lpsd_open"
        self._args = dict(fs=fs, nx=nx, window=window, Jdes=Jdes, Kdes=Kdes, Kmin=Kmin,
                          channels=channels, cross=cross, start=start,
                          kernel_memory=kernel_memory, detrend=detrend, overlap=overlap,
                          fast=fast, confidence=confidence, frequency_range=frequency_range,
                          frequencies=frequencies, threads=threads, pairs=pairs)
        opts = _options(fn, detrend, "taper", 0, overlap, confidence, fast, "mean", threads)
        if opts.detrend not in ("mean", "none"):
            _fail(fn, "badDetrend", "a stream takes detrend='mean' (fitted with the window's "
                  "weights, the default) or 'none': a line needs all of a segment's samples "
                  "before its sums")
        C = _scalar(channels, fn, "badChannels", "channels")
        if not (C == math.floor(C) and 1 <= C <= 65536):
            _fail(fn, "badChannels", "channels must be the number of channels, a whole number "
                  "from 1 to 65536")
        self.channels = C = int(C)
        self.cross = bool(cross)
        st = _scalar(start, fn, "badStart", "start")
        if not (math.isfinite(st) and st == math.floor(st) and 0 <= st < 2 ** 53):
            _fail(fn, "badStart", "start must be the record's sample the state starts at, a "
                  "whole number of 0 or more")
        self.start = int(st)
        km = _scalar(kernel_memory, fn, "badKernelMemory", "kernel_memory")
        if not (math.isfinite(km) and km >= 0):
            _fail(fn, "badKernelMemory", "kernel_memory must be the megabytes of kernels to "
                  "keep between feeds, 0 or more")
        fs = _scalar(fs, fn, "badFs", "fs")
        if not (math.isfinite(fs) and fs > 0):
            _fail(fn, "badFs", "fs must be a positive finite scalar")
        self.fs = fs
        w = _window_of(fn, window if window is not None else "Hanning")
        ov = float(w["rov"]) if opts.overlap == "rov" else opts.overlap
        self.f, self.r, self.m, self.L = _plan(fn, nx, fs, Jdes, Kdes, Kmin, ov,
                                               frequency_range, frequencies)
        self.fs_core = fs if (fs == math.floor(fs) and 1 <= fs < 2 ** 31) else 1.0
        tapered = opts.detrend == "mean"
        fast = opts.fast and _zumka.fast_available()
        self.pairs = None
        self._listed = pairs is not None
        if pairs is not None:
            p = np.asarray(pairs)
            if p.ndim != 2 or p.shape[1] != 2 or p.shape[0] < 1 or C < 2 or self.cross or \
                    p.dtype.kind not in "iu" or p.min() < 0 or p.max() >= C:
                _fail(fn, "badPairs", f"pairs must be (P, 2) channels from 0 to {C - 1} of a "
                      "stream of several channels without cross")
            self.pairs = p.astype(np.int64)
        elif C > 1 and not self.cross:
            self.pairs = np.column_stack([np.arange(C), np.arange(C)])
        self.detrend, self.overlap, self.window = opts.detrend, ov, w["name"]
        self.confidence, self.threads = opts.confidence, opts.threads
        self._win = w
        self._tapered = tapered
        self._core = _zumka.Stream(C, int(self.fs_core), self.m, self.L, w["name"], w["psll"],
                                   int(tapered), ov / 100, int(fast), int(tapered), self.pairs,
                                   int(C > 1), self.start, "lpsd_open")
        self._kept = None
        if km > 0:
            self._kept = self._core.kernels(km * 1e6)
        self.state = self._core.open() if _state is None else self._check_state(_state)
        self.fed = int(_fed)

    # -- pickling: the request and the state (the kernels are made anew)
    def __reduce__(self):
        return (_rebuild, (self._args, self.state, self.fed))

    def like(self, start):
        """An empty stream of the same request starting at sample `start`
        (given this one's window sums where it has them: its first feed
        then has them already)."""
        args = dict(self._args, start=start)
        new = LpsdStream(**args)
        new.state = new._core.prime(self.state, new.state)
        return new

    def primed(self):
        """This stream with the window sums made (what a first feed makes),
        for like() to hand on: a stream fed nothing and primed costs its
        plan's window sums once, and every stream like() makes from it
        none."""
        self.state = self._core.feed(self.state, np.zeros((self.channels, 0)), self.threads,
                                     None)
        return self

    def _check_state(self, s):
        s = np.asarray(s)
        if s.dtype != np.float64 or s.ndim != 1 or s.size != self._core.doubles:
            _fail("lpsd_feed", "badState", "the state is no state of this stream (changed or cut)")
        return np.ascontiguousarray(s)

    def feed(self, block):
        """Adds the samples that follow: (channels, nb), or (nb,) for one
        channel; returns self."""
        fn = "lpsd_feed"
        b = np.asarray(block)
        if np.iscomplexobj(b) or b.dtype.kind not in "biuf":
            _fail(fn, "badBlock", "block must be a real numeric array of samples")
        if b.ndim == 1 and self.channels == 1:
            b = b.reshape(1, -1)
        if b.ndim != 2 or b.shape[0] != self.channels:
            _fail(fn, "badBlock", f"block has the shape {b.shape}; the state takes "
                  f"{self.channels} channel(s), (channels, samples)")
        if b.shape[1] == 0:
            return self
        b = np.ascontiguousarray(b, dtype=np.float64)
        try:
            new = self._core.feed(self.state, b, self.threads, self._kept)
        except _zumka.ZumkaError as e:
            raise _zumka.ZumkaError(str(e).replace("lpsd_open", fn)) from None
        self.state = new
        self.fed += b.shape[1]
        return self

    def merge(self, later):
        """The stream of this stretch followed by `later`'s."""
        if not isinstance(later, LpsdStream):
            _fail("lpsd_merge", "badState", "merge takes another LpsdStream")
        if later.start != self.start + self.fed:
            _fail("lpsd_merge", "badState", f"the later stretch starts at {later.start}, not "
                  f"where this one ends ({self.start + self.fed})")
        try:
            s = self._core.merge(self.state, later._check_state(later.state))
        except _zumka.ZumkaError as e:
            raise _zumka.ZumkaError(str(e).replace("lpsd_open", "lpsd_merge")) from None
        out = LpsdStream.__new__(LpsdStream)
        out.__dict__.update(self.__dict__)
        out.state, out.fed = s, self.fed + later.fed
        return out

    def _parts(self):
        r = self._core.result(self.state)
        p = _Parts(r, self.m.size, self.channels, self.pairs if self.channels > 1 else None)
        P, Pxx = p.S, p.Sxx
        if self._tapered:
            Pxx = _divide(Pxx, p.g)
            keep = p.tone >= 0.5
            P = P.copy()
            P[keep] = _divide(P[keep], p.tone[keep])
        enbw = p.enbw
        if self.fs_core != self.fs:
            Pxx = Pxx * (self.fs_core / self.fs)
            enbw = enbw * (self.fs / self.fs_core)
        return P, Pxx, enbw, p.nav

    def result(self, full=False):
        """f, Pxx of the segments completed so far: (nf,) for one channel,
        (channels, nf) for several (full=True: a Spectrum)."""
        P, Pxx, enbw, nav = self._parts()
        if self.channels > 1 and self.cross:
            d = np.arange(self.channels)
            P, Pxx = P[:, d, d].real.copy(), Pxx[:, d, d].real.copy()
        if not full:
            return self.f, (Pxx.T.copy() if Pxx.ndim > 1 else Pxx)
        used = {"overlap": self.overlap, "win": self._win, "m": self.m,
                "dof_detrend": 3 * int(self._tapered), "average": "mean"}
        nu = _plan_dof(self.L, np.maximum(nav, 1), used)
        nu[nav == 0] = np.nan
        lo, hi = _interval(Pxx, nu, self.confidence)
        ci = np.stack([lo, hi], axis=-1)
        t = (lambda v: np.moveaxis(v, 0, 1).copy()) if Pxx.ndim > 1 else (lambda v: v)
        return Spectrum(f=self.f, Pxx=t(Pxx), P=t(P), enbw=enbw, nav=nav, dof=nu, ci=t(ci),
                        detrend=self.detrend, overlap=self.overlap, window=self.window,
                        confidence=self.confidence, fed=self.fed)

    def pair_result(self):
        """f and the density of each listed pair, (P, nf), complex where
        a pair joins two channels (a stream opened with pairs=...)."""
        if not self._listed:
            _fail("lcsd_result", "badState", "pair_result needs a stream opened with pairs")
        _, Pxx, _, _ = self._parts()
        return self.f, np.moveaxis(Pxx, 0, -1).copy()

    def cross_result(self):
        """f, Pxy of a stream with cross=True: (channels, channels, nf),
        element [a, b] from conj(X_a) X_b (zumka_lcsd_result)."""
        if not (self.cross and self.channels > 1):
            _fail("lcsd_result", "badState", "cross_result needs a stream of several channels "
                  "opened with cross=True")
        _, Pxx, _, _ = self._parts()
        return self.f, np.moveaxis(Pxx, 0, -1).copy()


def _rebuild(args, state, fed):
    return LpsdStream(**args, _state=state, _fed=fed)
