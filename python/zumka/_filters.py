"""IIR filtering through second-order sections, with the state of a stream.

The Python face of the toolbox's miir_sosfilt, miir_sosfiltfilt,
miir_from_sos and miir_zi: the same numbers, bit for bit, as the Octave
functions give for the same inputs.  The sections are filter records of the
IIR library (mIIRfilter), run in C++ with the GIL released.

Sections.  ``sos`` is the usual (n, 6) array, one row
``[b0, b1, b2, a0, a1, a2]`` per section, section k being
``(b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2)``.  Each row is
divided by its a0 (a0 need not be 1), and ``gain`` (default 1) multiplies
the first section's numerator inside the filter, as
``miir_from_sos(sos, gain)`` does: ``sosfilt(sos, x, gain=k)`` gives the
bits of ``miir_sosfilt(miir_from_sos(sos, k), x)``, which differ in the
last bits from folding k into the first row.

State.  The state of a stream is the records' histories, not the
transposed direct form II state of scipy.signal: an array of shape
``(n_sections, ..., 2, 2)``, where ``...`` is the shape of x without the
filtered axis (one state per channel), and

    zi[k, ..., 0, :]  the last two inputs of section k, oldest first
    zi[k, ..., 1, :]  the last two outputs of section k, oldest first.

Zeros are the state at rest.  The zf that ``sosfilt`` returns continues the
stream exactly: a record filtered in blocks of any sizes, each block given
the zf of the one before, gives bit for bit what one call gives.  A zi of
shape ``(n_sections, 2, 2)`` starts every channel from the same state.
``scipy_zi`` turns a state into the zi of scipy.signal.sosfilt (the state
miir_zi gives for Octave's filter()); ``sosfilt_zi`` gives the steady
state for a constant input.

NaN and Inf.  As in miir_from_sos, a NaN or Inf in sos or gain is refused
(``zumka:<function>:nonFinite``).  In x (or in a given state) they are
filtered as any other value: the filter keeps every term, 0 * y included,
so a NaN or Inf in x makes its output sample and every later output of
its channel NaN, and the state carries the NaN on to the next block; with
sosfiltfilt a NaN or Inf anywhere in a channel makes the whole channel
NaN, as in miir_sosfiltfilt.

Inputs are numpy arrays (or anything numpy.asarray takes): float64, or
another real numeric dtype converted to float64; complex and boolean
input are refused.  Refusals raise ZumkaError (a ValueError) whose text
starts with an identifier ``zumka:<function>:<what>: ``.
"""

import math
import operator
import warnings

import numpy as np

from . import _zumka
from ._zumka import ZumkaError

__all__ = ["sosfilt", "sosfiltfilt", "sosfilt_zi", "scipy_zi"]

_SOS_FORM = "one row [b0, b1, b2, a0, a1, a2] per section"


def _refuse(who, what, msg):
    return ZumkaError("zumka:%s:%s: zumka.%s: %s" % (who, what, who, msg))


def _real_array(v, who, what, name):
    """v as a float64 array, or the refusal `what` (complex, boolean,
    text or objects)."""
    try:
        a = np.asarray(v)
    except Exception as e:  # ragged lists and the like
        raise _refuse(who, what, "%s must be a real numeric array (%s)" % (name, e)) from None
    if a.dtype.kind == "c":
        raise _refuse(who, what, "%s is complex; only real input is filtered "
                      "(filter the real and imaginary parts separately)" % name)
    if a.dtype.kind not in "iuf":
        raise _refuse(who, what, "%s must be a real numeric array, not of dtype %s"
                      % (name, a.dtype))
    return a


def _sections(sos, gain, who):
    """The checks of miir_from_sos: sos (K, 6) float64 and the gain."""
    a = _real_array(sos, who, "badSos", "sos")
    if a.ndim != 2 or a.shape[1] != 6 or a.shape[0] < 1:
        raise _refuse(who, "badSos", "sos must be an (n, 6) array with n >= 1, %s "
                      "(got shape %s)" % (_SOS_FORM, a.shape))
    a = np.ascontiguousarray(a, dtype=np.float64)
    g = np.asarray(gain)
    if g.ndim != 0 or g.dtype.kind not in "iuf":
        raise _refuse(who, "badGain", "gain must be a real scalar")
    g = float(g)
    if not (np.isfinite(a).all() and math.isfinite(g)):
        raise _refuse(who, "nonFinite", "sos and gain must be finite (a NaN or Inf was given)")
    zero = np.flatnonzero(a[:, 3] == 0)
    if zero.size:
        raise _refuse(who, "zeroA0", "row %d of sos has a0 = 0: it is no second-order section "
                      "([b0, b1, b2, a0, a1, a2] with a0 != 0)" % zero[0])
    _warn_unstable(a, who)
    return a, g


def _warn_unstable(a, who):
    """Warn of a pole on or outside the unit circle, |p| >= 1 - 1e-8, as
    miir_from_sos does (the roots of [1, a1/a0, a2/a0])."""
    p = a[:, 4] / a[:, 3]
    q = a[:, 5] / a[:, 3]
    with np.errstate(over="ignore", invalid="ignore"):
        d = p * p - 4.0 * q
        r = np.where(d >= 0, (np.abs(p) + np.sqrt(np.maximum(d, 0.0))) / 2.0,
                     np.sqrt(np.abs(q)))
    out = np.flatnonzero(r >= 1 - 1e-8)
    if out.size:
        rows = ", ".join(str(i) for i in out)
        many = out.size > 1
        warnings.warn(
            "zumka:%s:unstable: zumka.%s: the filter is unstable: %s %s of sos %s a pole on "
            "or outside the unit circle (largest |p| = %.6g), so its output does not decay"
            % (who, who, "rows" if many else "row", rows, "each have" if many else "has",
               r[out].max()),
            RuntimeWarning, stacklevel=4)


def _channels(x, axis, who):
    """x as a (C, n) float64 array of its channels, and how to give y back."""
    a = _real_array(x, who, "badX", "x")
    if a.ndim == 0:
        raise _refuse(who, "badX", "x must have at least one dimension")
    try:
        ax = operator.index(axis)
    except TypeError:
        raise _refuse(who, "badAxis", "axis must be an integer") from None
    if not -a.ndim <= ax < a.ndim:
        raise _refuse(who, "badAxis", "axis %d is out of range for x of %d dimension(s)"
                      % (ax, a.ndim))
    ax %= a.ndim
    a = np.moveaxis(a, ax, -1)
    rest = a.shape[:-1]
    X = np.ascontiguousarray(a, dtype=np.float64).reshape(math.prod(rest), a.shape[-1])
    return X, rest, ax


def _back(y, rest, ax):
    return np.moveaxis(y.reshape(rest + (y.shape[-1],)), -1, ax)


def _state(zi, K, rest, who):
    """A state (K, *rest, 2, 2), or one (K, 2, 2) for every channel, as
    the (K, C, 4) array of the library's histories."""
    z = _real_array(zi, who, "badZi", "zi")
    full = (K,) + rest + (2, 2)
    if z.shape == (K, 2, 2):
        z = np.broadcast_to(z.reshape((K,) + (1,) * len(rest) + (2, 2)), full)
    elif z.shape != full:
        raise _refuse(who, "badZi",
                      "zi must be the state of %d section(s) for x's channels, shape %s "
                      "(or %s for every channel alike; got %s): zi[k, ..., 0, :] the last two "
                      "inputs, zi[k, ..., 1, :] the last two outputs of section k"
                      % (K, full, (K, 2, 2), z.shape))
    return np.ascontiguousarray(z, dtype=np.float64).reshape(K, math.prod(rest), 4)


def sosfilt(sos, x, axis=-1, zi=None, *, gain=1.0):
    """Filter x along `axis` through second-order sections in series.

    y = sosfilt(sos, x, axis=-1)
    y, zf = sosfilt(sos, x, axis=-1, zi=zi)

    The output of each section is the input of the next, each section a
    filter record continuing its histories: the bits of Octave's
    ``[y, F] = miir_sosfilt(miir_from_sos(sos, gain), x)``, one channel
    for each index of the other axes of x (any number of them).

    sos    (n_sections, 6) array, rows [b0, b1, b2, a0, a1, a2] (divided
           by a0)
    x      real array; float64, other real dtypes converted
    axis   the axis filtered
    zi     the state to continue from, (n_sections, ..., 2, 2) with ``...``
           x's shape without `axis`, or (n_sections, 2, 2) for every channel:
           zi[k, ..., 0, :] the last two inputs and zi[k, ..., 1, :] the last
           two outputs of section k, oldest first (zeros: at rest).  With zi
           the final state zf, of the full shape, is returned too, and
           passing it as the next call's zi continues the stream bit for bit
    gain   factor on the first section's numerator (miir_from_sos's g)

    y has the shape of x.  Refused (ZumkaError, ``zumka:sosfilt:<what>``):
    badSos, badGain, nonFinite, zeroA0 (sos and gain, as miir_from_sos),
    badX (complex, boolean or 0-d x), badAxis, badZi.  Warned
    (RuntimeWarning ``zumka:sosfilt:unstable``): a pole on or outside the
    unit circle.
    """
    who = "sosfilt"
    s, g = _sections(sos, gain, who)
    X, rest, ax = _channels(x, axis, who)
    state = None if zi is None else _state(zi, s.shape[0], rest, who)
    y, zf = _zumka.sos_filter(s, g, X, state, who)
    y = _back(y, rest, ax)
    if zi is None:
        return y
    return y, zf.reshape((s.shape[0],) + rest + (2, 2))


def sosfiltfilt(sos, x, axis=-1, padding="odd", *, gain=1.0):
    """Zero-phase filtering along `axis` through second-order sections.

    y = sosfiltfilt(sos, x, axis=-1, padding='odd')

    x runs forwards through the sections in series, the reversed output
    backwards through them again and the result is reversed: the bits of
    Octave's ``miir_sosfiltfilt(miir_from_sos(sos, gain), x, 'Padding',
    padding)``, each channel alone.

    padding 'odd' (the default): each channel is extended at both ends by
            the odd reflection of its 3 * order samples next to the edge
            (order = 2 * n_sections, at most len - 1 samples): 2 x[0] - x[k]
            before the start, 2 x[-1] - x[-1-k] after the end; each pass
            starts every section in its steady state for the first sample it
            filters (a channel with a section of infinite gain at DC from
            rest), and the padding is cut off again.
            'none' (or None): the plain forward-backward pass: forwards from
            rest, backwards from the state the forward pass ended in.

    Other arguments as for sosfilt; y has the shape of x.  Refused: as
    sosfilt (``zumka:sosfiltfilt:<what>``), and a padding other than 'odd'
    or 'none' (badPadding).
    """
    who = "sosfiltfilt"
    if padding is None:
        pad = False
    elif isinstance(padding, str) and padding.lower() in ("odd", "none"):
        pad = padding.lower() == "odd"
    else:
        raise _refuse(who, "badPadding", "padding must be 'odd' (the odd reflection at both "
                      "edges and steady-state starts) or 'none' (the plain forward-backward "
                      "pass), not %r" % (padding,))
    s, g = _sections(sos, gain, who)
    X, rest, ax = _channels(x, axis, who)
    return _back(_zumka.sos_filtfilt(s, g, X, pad, who), rest, ax)


def sosfilt_zi(sos, x0=1.0, *, gain=1.0):
    """The steady state of the sections for a constant input x0.

    zi = sosfilt_zi(sos)          # for x0 = 1: (n_sections, 2, 2)
    zi = sosfilt_zi(sos, x0)      # x0 one value per channel: (n_sections, *x0.shape, 2, 2)

    The state every section reaches when its input has been constant
    forever, the input of the first section x0, in the layout of sosfilt's
    zi: the histories of section k hold its input v_k and output g_k v_k,
    g_k its gain at DC and v_{k+1} = g_k v_k, computed as miir_sosfiltfilt
    starts its passes (with x0 given, the same bits as that start).  If a
    section has an infinite gain at DC every section is at rest (zeros).
    ``sosfilt(sos, x, zi=sosfilt_zi(sos, x[..., 0]))`` starts without the
    transient of a step at the first sample.

    Refused: as sosfilt (``zumka:sosfilt_zi:<what>``), and an x0 that is no
    real array (badX0).
    """
    who = "sosfilt_zi"
    s, g = _sections(sos, gain, who)
    u = _real_array(x0, who, "badX0", "x0")
    shape = u.shape
    st = _zumka.sos_steady(s, g, np.ascontiguousarray(u, dtype=np.float64).reshape(-1), who)
    return st.reshape((s.shape[0],) + shape + (2, 2))


def scipy_zi(sos, zf, axis=-1, *, gain=1.0):
    """The state of scipy.signal.sosfilt that continues a stream of sosfilt.

    z = scipy_zi(sos, zf, axis=-1)

    zf is a state of sosfilt, (n_sections, ..., 2, 2); z is the transposed
    direct form II state of each section, as Octave's miir_zi gives it for
    filter() (the same bits), in the layout of scipy.signal.sosfilt's zi
    for filtering along `axis`: (n_sections,) + the shape of x with the
    axis's length replaced by 2 (for axis=-1, (n_sections, ..., 2)).  Then
    ``scipy.signal.sosfilt(sos1, x2, axis, zi=scipy_zi(sos, zf, axis))``
    continues, to rounding, what ``sosfilt(sos, x2, axis, zi=zf)`` gives,
    sos1 being sos with each row divided by its a0 and gain multiplied
    into the first row's numerator.  The conversion is one way: a scipy
    state does not give the histories back exactly.

    Refused: as sosfilt (``zumka:scipy_zi:<what>``), a zf not of shape
    (n_sections, ..., 2, 2) (badZi), an axis out of range (badAxis).
    """
    who = "scipy_zi"
    s, g = _sections(sos, gain, who)
    K = s.shape[0]
    z = _real_array(zf, who, "badZi", "zf")
    if z.ndim < 3 or z.shape[0] != K or z.shape[-2:] != (2, 2):
        raise _refuse(who, "badZi", "zf must be a state of sosfilt for %d section(s), shape "
                      "(%d, ..., 2, 2) (got %s)" % (K, K, z.shape))
    rest = z.shape[1:-2]
    ndim = len(rest) + 1
    try:
        ax = operator.index(axis)
    except TypeError:
        raise _refuse(who, "badAxis", "axis must be an integer") from None
    if not -ndim <= ax < ndim:
        raise _refuse(who, "badAxis", "axis %d is out of range for x of %d dimension(s)"
                      % (ax, ndim))
    st = np.ascontiguousarray(z, dtype=np.float64).reshape(K, math.prod(rest), 4)
    q = _zumka.sos_lfilter_zi(s, g, st, who).reshape((K,) + rest + (2,))
    return np.ascontiguousarray(np.moveaxis(q, -1, 1 + ax % ndim))
