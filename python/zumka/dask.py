"""The estimates of dask arrays: channels along the leading axes, time
along the last, chunked in time and in channels.

    import zumka.dask
    f, Pxx = zumka.dask.lpsd(a, fs)                # a: dask array (..., nx)
    f, Pxy = zumka.dask.lcsd(x, y, fs)             # x: (nx,), y: (..., nx)

Every chunk of the array becomes the accumulating state of its channels
and stretch (zumka.LpsdStream, computed by the C++ library on the worker
that holds the chunk); no task holds more than one chunk of samples.

- One chunk along time: each block of channels is estimated whole on its
  worker: the bits of zumka.lpsd(x, fs, ...) with the same options.
- Several chunks along time, merge='chain' (default): each block of
  channels feeds its chunks in time order, one task after another, the
  state travelling between them (blocks of channels in parallel), each
  chunk read only when the state before it is made: the bits of the
  one-process call.
- Several chunks along time, merge='tree': every chunk's state is made
  apart (all in parallel, their window sums taken from one primer) and
  the states are merged in time order, pairs of neighbours at a time:
  within rounding of the one-process call (1e-12 of the largest value
  measured).  For fewer blocks of channels than workers: the chunks of
  one channel then run side by side.

prewhiten is 0 by default here (its 'auto' order needs the whole
record's spectrum first); the one-process call to compare with is
zumka.lpsd(x, fs, prewhiten=0).  Where every block of channels is whole
in time, prewhiten='auto' may be given: the order then comes from the
first channel of each block, as in a one-process call on that block.  A result with compute=False is a
dask.delayed of (f, Pxx).
"""

import numpy as np

import dask
import dask.array as da
from dask.graph_manipulation import bind

from . import _estimate
from ._estimate import _fail
from ._stream import LpsdStream

__all__ = ["lpsd", "lcsd", "lcohere", "ltfe"]

def _array(fn, a, name):
    if not isinstance(a, da.Array):
        a = da.asarray(a)
    if np.iscomplexobj(np.empty(0, dtype=a.dtype)) or a.dtype.kind not in "biuf":
        _fail(fn, "badX", f"{name} must be a real numeric dask array")
    if a.ndim == 0 or a.shape[-1] == 0:
        _fail(fn, "badX", f"{name} must have samples along its last axis")
    if any(np.isnan(c) for cs in a.chunks for c in cs):
        _fail(fn, "badX", f"{name} must have known chunk sizes (compute_chunk_sizes())")
    return a


def _stream_args(fs, nx, opts, channels, start, pairs=None):
    args = dict(opts)
    args.update(fs=fs, nx=nx, channels=channels, start=start)
    if pairs is not None:
        args["pairs"] = pairs
    return args


def _as_channels(block):
    b = np.asarray(block, dtype=np.float64)
    return np.ascontiguousarray(b.reshape(-1, b.shape[-1]))


def _join(x, y):
    """x's block (1 channel) above y's channels."""
    return np.vstack([_as_channels(x), _as_channels(y)])


def _first(args, block):
    return LpsdStream(**args).feed(_as_channels(block))


def _primer(args):
    """A stream of the request fed nothing, with its window sums made: the
    states of every chunk take them from it (made once, not per chunk)."""
    return LpsdStream(**dict(args, start=0)).primed()


def _from_primer(primer, start, block):
    return primer.like(start).feed(_as_channels(block))


def _from_primer_pair(primer, start, x, y):
    return primer.like(start).feed(_join(x, y))


def _first_pair(args, x, y):
    return LpsdStream(**args).feed(_join(x, y))


def _next(s, block):
    return s.feed(_as_channels(block))


def _next_pair(s, x, y):
    return s.feed(_join(x, y))


def _merge(a, b):
    return a.merge(b)


def _density(s, shape):
    f, P = s.result()
    return f, P.reshape(shape + (f.size,))


def _pair_density(s, ny, shape, what):
    """lcsd's Pxy, ltfe's H or lcohere's coherence from the stream's pairs
    (x with itself, x with each y, each y with itself), in the one-process
    call's arithmetic."""
    f, P = s.pair_result()
    Pxy = P[1:ny + 1].T  # frequency first, as _estimate computes
    if not np.iscomplexobj(Pxy):
        Pxy = _estimate._complex(Pxy, np.zeros(Pxy.shape))
    Pxx = np.ascontiguousarray(P[0].real)
    if what == "lcsd":
        V = Pxy
    elif what == "ltfe":
        V = _estimate._divide(Pxy, Pxx)
    else:
        Pyy = np.ascontiguousarray(P[ny + 1:].real.T)
        m = _estimate._cabs(Pxy)
        V = (m * m) / (Pxx[:, None] * Pyy)
    return f, V.T.reshape(shape + (f.size,))


def _whole(fn_name, kwargs, shape, *blocks):
    if fn_name == "lpsd":
        f, P = _estimate.lpsd(_as_channels(blocks[0]), **kwargs)
        return f, P.reshape(shape + (f.size,))
    x, y = blocks
    fun = {"lcsd": _estimate.lcsd, "ltfe": _estimate.ltfe, "lcohere": _estimate.lcohere}[fn_name]
    f, V = fun(_as_channels(x)[0], _as_channels(y), **kwargs)
    return f, V.reshape(shape + (f.size,))


def _reduce(states):
    """The states of consecutive stretches merged in time order, pairs of
    neighbours at a time (a tree of depth log2 of the chunks)."""
    while len(states) > 1:
        nxt = [dask.delayed(_merge)(states[i], states[i + 1]) for i in range(0, len(states) - 1, 2)]
        if len(states) % 2:
            nxt.append(states[-1])
        states = nxt
    return states[0]


def _starts(chunks):
    return np.concatenate([[0], np.cumsum(chunks)[:-1]]).astype(np.int64)


def _plan_rows(a):
    """For every block of channels (its index in the chunk grid of the
    leading axes) the shape of its channels."""
    lead = a.chunks[:-1]
    grid = [range(len(c)) for c in lead]
    out = []
    for idx in np.ndindex(*[len(g) for g in grid]) if lead else [()]:
        out.append((idx, tuple(lead[k][i] for k, i in enumerate(idx))))
    return out


def _assemble(results, a_lead_chunks, lead_shape):
    """(f, P) of every block of channels into f and P of the whole leading
    shape (the channel blocks put back where they lie)."""
    f = results[0][1][0]
    nf = f.size
    first = results[0][1][1]
    out = np.empty(lead_shape + (nf,), dtype=first.dtype)
    for idx, (_, P, *rest) in results:
        sl = tuple(slice(int(np.sum(a_lead_chunks[k][:i])),
                         int(np.sum(a_lead_chunks[k][:i + 1]))) for k, i in enumerate(idx))
        out[sl] = P
    return f, out


def lpsd(a, fs=1.0, window="Hanning", Jdes=None, Kdes=None, Kmin=None, *, detrend="mean",
         overlap="rov", fast=True, confidence=0.95, frequency_range=None, frequencies=None,
         threads=1, prewhiten=0, kernel_memory=0, merge="chain", compute=True, **options):
    """zumka.lpsd of a dask array a (..., nx): f, Pxx of the shape of a's
    leading axes and the frequencies (see the module's help for how the
    chunks are worked and what the result equals).  The other options of
    zumka.lpsd (trendfit, average, units) apply where a block of channels
    is whole in time; a record chunked in time takes their defaults."""
    fn = "lpsd"
    a = _array(fn, a, "a")
    nx = a.shape[-1]
    kw = dict(window=window, Jdes=Jdes, Kdes=Kdes, Kmin=Kmin, detrend=detrend, overlap=overlap,
              fast=fast, confidence=confidence, frequency_range=frequency_range,
              frequencies=frequencies, threads=threads)
    blocks = a.blocks
    rows = _plan_rows(a)
    tchunks = a.chunks[-1]
    one = len(tchunks) == 1
    _chunked_options(fn, one, options)
    if not one and prewhiten not in (0, "none"):
        _fail(fn, "badPrewhiten", "a record chunked in time takes prewhiten=0: the order of "
              "'auto' needs the whole record's spectrum (rechunk to one chunk along time)")
    if not one and str(detrend).lower() not in ("none", "mean", "constant"):
        _fail(fn, "badDetrend", "a record chunked in time takes detrend='mean' or 'none'")
    tasks = []
    for idx, shape in rows:
        C = int(np.prod(shape)) if shape else 1
        row = [blocks[idx + (t,)] for t in range(len(tchunks))]
        if one:
            tasks.append(dask.delayed(_whole)("lpsd", dict(kw, fs=fs, prewhiten=prewhiten,
                                                           **options), shape, row[0]))
            continue
        sargs = dict(kw, kernel_memory=kernel_memory)
        if _merge_kind(fn, merge) == "tree":
            starts = _starts(tchunks)
            primer = dask.delayed(_primer)(_stream_args(fs, nx, sargs, C, 0))
            states = [dask.delayed(_from_primer)(primer, int(s0), b) for s0, b in zip(starts, row)]
            s = _reduce(states)
        else:
            # each chunk read only once the state before it is made: a
            # worker holds the chunk it feeds, not the whole row
            s = dask.delayed(_first)(_stream_args(fs, nx, sargs, C, 0), row[0])
            for b in row[1:]:
                s = dask.delayed(_next)(s, bind(b, s))
        tasks.append(dask.delayed(_density)(s, shape))
    lead_shape = a.shape[:-1]
    out = dask.delayed(_assemble)([(idx, t) for (idx, _), t in zip(rows, tasks)], a.chunks[:-1],
                                  lead_shape)
    return dask.compute(out)[0] if compute else out


def _merge_kind(fn, merge):
    if merge not in ("tree", "chain"):
        _fail(fn, "badOption", "merge must be 'tree' (the chunks' states made at once and merged) "
              "or 'chain' (fed in time order: the one-process bits)")
    return merge


def _chunked_options(fn, one, options):
    """The options a record chunked in time cannot take: those of the
    one-process functions other than their defaults."""
    defaults = {"trendfit": "taper", "average": "mean", "units": "psd"}
    for k, v in options.items():
        if k not in defaults:
            _fail(fn, "badOption", f"unknown option '{k}'")
        if not one and v != defaults[k]:
            _fail(fn, "badOption", f"a record chunked in time takes {k}={defaults[k]!r} (rechunk "
                  "to one chunk along time for another)")


def _cross_tasks(fn, x, y, fs, kw, prewhiten, kernel_memory, options, merge):
    """The tasks of lcsd, ltfe or lcohere (fn) of x (nx,) and y (..., nx)."""
    x = _array(fn, x, "x")
    y = _array(fn, y, "y")
    if x.ndim != 1:
        _fail(fn, "badX", "x must be one channel, a dask array (nx,)")
    if y.shape[-1] != x.shape[0]:
        _fail(fn, "sizeMismatch", f"y must have as many samples as x (x has {x.shape[0]}, y "
              f"has {y.shape[-1]} per channel)")
    x = x.rechunk((y.chunks[-1],))
    nx = x.shape[0]
    xb, yb = x.blocks, y.blocks
    tchunks = y.chunks[-1]
    one = len(tchunks) == 1
    _chunked_options(fn, one, {k: v for k, v in options.items() if k != "units"})
    detrend = str(kw["detrend"]).lower()
    if not one and prewhiten not in (0, "none"):
        _fail(fn, "badPrewhiten", "a record chunked in time takes prewhiten=0")
    if not one and detrend not in ("none", "mean", "constant"):
        _fail(fn, "badDetrend", "a record chunked in time takes detrend='mean' or 'none'")
    tasks = []
    rows = _plan_rows(y)
    for idx, shape in rows:
        ny = int(np.prod(shape)) if shape else 1
        row = [(xb[t], yb[idx + (t,)]) for t in range(len(tchunks))]
        if one:
            k = dict(kw, fs=fs, prewhiten=prewhiten, **options)
            tasks.append(dask.delayed(_whole)(fn, k, shape, *row[0]))
            continue
        k = np.arange(1, ny + 1)
        pairs = np.vstack([[[0, 0]], np.column_stack([np.zeros(ny, np.int64), k]),
                           np.column_stack([k, k])]).astype(np.int64)
        sargs = dict(kw, kernel_memory=kernel_memory)
        if _merge_kind(fn, merge) == "tree":
            starts = _starts(tchunks)
            primer = dask.delayed(_primer)(_stream_args(fs, nx, sargs, ny + 1, 0, pairs))
            states = [dask.delayed(_from_primer_pair)(primer, int(s0), bx, by)
                      for s0, (bx, by) in zip(starts, row)]
            s = _reduce(states)
        else:
            s = dask.delayed(_first_pair)(_stream_args(fs, nx, sargs, ny + 1, 0, pairs), *row[0])
            for bx, by in row[1:]:
                s = dask.delayed(_next_pair)(s, bind(bx, s), bind(by, s))
        tasks.append(dask.delayed(_pair_density)(s, ny, shape, fn))
    return rows, tasks, y


def _cross_fn(fn, x, y, fs, window, Jdes, Kdes, Kmin, detrend, overlap, fast, confidence,
              frequency_range, frequencies, threads, prewhiten, kernel_memory, compute, options,
              merge):
    kw = dict(window=window, Jdes=Jdes, Kdes=Kdes, Kmin=Kmin, detrend=detrend, overlap=overlap,
              fast=fast, confidence=confidence, frequency_range=frequency_range,
              frequencies=frequencies, threads=threads)
    rows, tasks, y = _cross_tasks(fn, x, y, fs, kw, prewhiten, kernel_memory, options, merge)
    out = dask.delayed(_assemble)([(idx, t) for (idx, _), t in zip(rows, tasks)], y.chunks[:-1],
                                  y.shape[:-1])
    return dask.compute(out)[0] if compute else out


def lcsd(x, y, fs=1.0, window="Hanning", Jdes=None, Kdes=None, Kmin=None, *, detrend="mean",
         overlap="rov", fast=True, confidence=0.95, frequency_range=None, frequencies=None,
         threads=1, prewhiten=0, kernel_memory=0, merge="chain", compute=True, **options):
    """zumka.lcsd of dask arrays x (nx,) and y (..., nx): f, Pxy (complex,
    y's leading shape and the frequencies)."""
    return _cross_fn("lcsd", x, y, fs, window, Jdes, Kdes, Kmin, detrend, overlap, fast,
                     confidence, frequency_range, frequencies, threads, prewhiten,
                     kernel_memory, compute, options, merge)


def ltfe(x, y, fs=1.0, window="Hanning", Jdes=None, Kdes=None, Kmin=None, *, detrend="mean",
         overlap="rov", fast=True, confidence=0.95, frequency_range=None, frequencies=None,
         threads=1, prewhiten=0, kernel_memory=0, merge="chain", compute=True, **options):
    """zumka.ltfe of dask arrays x (nx,) and y (..., nx): f, H = Pxy / Pxx."""
    return _cross_fn("ltfe", x, y, fs, window, Jdes, Kdes, Kmin, detrend, overlap, fast,
                     confidence, frequency_range, frequencies, threads, prewhiten,
                     kernel_memory, compute, options, merge)


def lcohere(x, y, fs=1.0, window="Hanning", Jdes=None, Kdes=None, Kmin=None, *, detrend="mean",
            overlap="rov", fast=True, confidence=0.95, frequency_range=None, frequencies=None,
            threads=1, prewhiten=0, kernel_memory=0, merge="chain", compute=True,
            **options):
    """zumka.lcohere of dask arrays x (nx,) and y (..., nx): f, coherence."""
    return _cross_fn("lcohere", x, y, fs, window, Jdes, Kdes, Kmin, detrend, overlap, fast,
                     confidence, frequency_range, frequencies, threads, prewhiten,
                     kernel_memory, compute, options, merge)
