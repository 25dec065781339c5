"""zumka.sosfilt, sosfiltfilt, sosfilt_zi and scipy_zi against the Octave
functions (miir_from_sos, miir_sosfilt, miir_sosfiltfilt, miir_zi), bit for
bit, and against scipy.signal to rounding.

Octave runs once for the module: the inputs of the table of cases go to a
MAT file, octave-cli computes every case with the toolbox and its
plug-ins (ZUMKA_OCTAVE_PLUGINS, default build/octave of this tree) and
saves the results, which the tests compare with zumka's.  Without
octave-cli the tests fail.
"""

import math
import os
import shutil
import subprocess
import warnings
import zlib
from pathlib import Path

import numpy as np
import pytest
import scipy.io
import scipy.signal as ss

import zumka
from zumka._zumka import ZumkaError

ROOT = Path(__file__).resolve().parents[2]


def _designs():
    cheby = ss.cheby1(5, 1, 0.3, output="sos")
    cheby = cheby * np.array([[2.5], [0.7], [1.3]])  # a0 of 2.5, 0.7, 1.3
    return {
        "one": np.array([[0.6, 0.9, 0.15, 3.0, -1.2, 0.3]]),  # one section, a0 = 3
        "butter6": ss.butter(6, 0.1, output="sos"),  # 3 sections
        "band20": ss.butter(20, [0.1, 0.2], btype="band", output="sos"),  # 20 sections
        "cheby": cheby,
        # an integrator (infinite gain at DC, unstable) before a low-pass
        "integ": np.array([[1.0, 0, 0, 1, -1, 0], [0.2, 0.3, 0, 1, -0.4, 0]]),
    }


def _records():
    rng = np.random.default_rng(20240104)

    def drift(*shape):
        return np.cumsum(rng.standard_normal(shape), axis=-1) * 0.1 + 3.0

    nan = drift(3, 400)
    nan[1, 150] = np.nan
    nan[2, 320] = np.inf
    return {
        "vec": drift(1000),
        "rows": drift(3, 777),
        "cols": drift(4, 500).T,  # (500, 4), filtered along axis 0
        "cube": drift(2, 3, 400),
        "cube1": np.moveaxis(drift(2, 3, 400), 2, 1),  # (2, 400, 3), axis 1
        "f32": drift(600).astype(np.float32),
        "i16": rng.integers(-1000, 1000, size=(2, 300)).astype(np.int16),
        "nan": nan,
        "short": drift(2, 5),
        "single": np.array([2.5]),
        "empty": np.zeros(0),
    }


SOS = _designs()
X = _records()

# (name, what, sos, gain, record, axis, extra)
#   filt      sosfilt of the whole record
#   blocks    sosfilt block by block (extra: the block lengths, the rest
#             last), each block given the zf of the one before; against
#             Octave's one call: y, the final state, and miir_zi's state
#   resume    sosfilt from a given state (extra: the state's shape, 'all'
#             for every channel alike); against Octave's F with those
#             histories
#   odd/none  sosfiltfilt with padding 'odd' or 'none'
CASES = [
    ("f_one", "filt", "one", 1.0, "vec", -1, None),
    ("f_butter_rows_gain", "filt", "butter6", 0.37, "rows", -1, None),
    ("f_band_cols", "filt", "band20", 1.0, "cols", 0, None),
    ("f_cheby_cube", "filt", "cheby", 1.0, "cube", -1, None),
    ("f_butter_f32", "filt", "butter6", 1.0, "f32", -1, None),
    ("f_cheby_i16", "filt", "cheby", 2.0, "i16", -1, None),
    ("f_butter_nan", "filt", "butter6", 1.0, "nan", -1, None),
    ("b_one_vec", "blocks", "one", 1.0, "vec", -1, [1, 0, 137]),
    ("b_band_cube1", "blocks", "band20", 0.5, "cube1", 1, [1, 0, 37, 100]),
    ("b_butter_nan", "blocks", "butter6", 1.0, "nan", -1, [100, 100]),
    ("r_butter_rows", "resume", "butter6", 1.0, "rows", -1, "each"),
    ("r_cheby_cols_all", "resume", "cheby", 1.0, "cols", 0, "all"),
    ("o_one", "odd", "one", 1.0, "vec", -1, None),
    ("o_butter_rows_gain", "odd", "butter6", 0.37, "rows", -1, None),
    ("o_band_cols", "odd", "band20", 1.0, "cols", 0, None),
    ("o_cheby_cube1", "odd", "cheby", 1.0, "cube1", 1, None),
    ("o_integ", "odd", "integ", 1.0, "vec", -1, None),
    ("o_butter_short", "odd", "butter6", 1.0, "short", -1, None),
    ("o_butter_single", "odd", "butter6", 1.0, "single", -1, None),
    ("o_butter_nan", "odd", "butter6", 1.0, "nan", -1, None),
    ("o_cheby_i16", "odd", "cheby", 1.0, "i16", -1, None),
    ("o_one_f32", "odd", "one", 1.0, "f32", -1, None),
    ("o_butter_empty", "odd", "butter6", 1.0, "empty", -1, None),
    ("n_one", "none", "one", 1.0, "vec", -1, None),
    ("n_band_rows", "none", "band20", 1.0, "rows", -1, None),
    ("n_butter_nan", "none", "butter6", 1.0, "nan", -1, None),
    ("n_cheby_f32", "none", "cheby", 1.0, "f32", -1, None),
]


def _layout(x, axis):
    """The channels of x as Octave takes them: n x C, one per column (the
    other axes of x flattened in C order), and the shape they come from."""
    m = np.moveaxis(np.asarray(x, dtype=np.float64), axis, -1)
    rest = m.shape[:-1]
    return m.reshape(math.prod(rest), m.shape[-1]).T, rest


def _from_layout(y, rest, axis):
    y = np.asarray(y, dtype=np.float64)
    return np.moveaxis(y.T.reshape(rest + (y.shape[0],)), -1, axis)


def _start_state(name, K, rest, kind):
    rng = np.random.default_rng(zlib.crc32(name.encode()))
    shape = (K, 2, 2) if kind == "all" else (K,) + rest + (2, 2)
    return rng.standard_normal(shape)


def _full_state(zi, K, C):
    """A state as Octave's K x C x 4 [histin histout] of each section."""
    zi = np.asarray(zi, dtype=np.float64)
    if zi.shape == (K, 2, 2) and C != 1:
        zi = np.broadcast_to(zi[:, None], (K, C, 2, 2))
    return np.ascontiguousarray(zi).reshape(K, C, 4)


OCTAVE_SCRIPT = r"""
1;
function Z = state_of(G, K, C)
  Z = zeros(K, C, 4);
  for c = 1:C
    for k = 1:K
      Z(k, c, :) = [G(c, k).histin(:).', G(c, k).histout(:).'];
    end
  end
end
function Q = lzi(G, K, C)
  Q = permute(reshape(miir_zi(G), 2, K, C), [2 3 1]);
end
function F = with_state(F, Z)
  K = size(Z, 1);
  C = size(Z, 2);
  F = repmat(F, C, 1);
  for c = 1:C
    for k = 1:K
      F(c, k).histin = reshape(Z(k, c, 1:2), 1, 2);
      F(c, k).histout = reshape(Z(k, c, 3:4), 1, 2);
    end
  end
end
addpath('%(toolbox)s', '%(plugins)s');
load('in.mat');
out = struct();
%(cases)s
save('-mat7-binary', 'out.mat', '-struct', 'out');
"""

CONVERT = {"f32": "single", "i16": "int16"}


def _octave_case(name, what, sos, rec, K, C):
    conv = CONVERT.get(rec, "double")
    lines = ["F = miir_from_sos(sos_%s, g_%s);" % (sos, name),
             "X = %s(x_%s);" % (conv, name)]
    if what in ("filt", "blocks"):
        lines.append("[y, G] = miir_sosfilt(F, X, 1);")
        lines.append("out.z_%s = state_of(G, %d, %d);" % (name, K, C))
        lines.append("out.q_%s = lzi(G, %d, %d);" % (name, K, C))
    elif what == "resume":
        lines.append("[y, G] = miir_sosfilt(with_state(F, zi_%s), X, 1);" % name)
        lines.append("out.z_%s = state_of(G, %d, %d);" % (name, K, C))
    else:
        lines.append("y = miir_sosfiltfilt(F, X, 1, 'Padding', '%s');" % what)
    lines.append("out.y_%s = y;" % name)
    return "\n".join(lines)


@pytest.fixture(scope="module")
def octave(tmp_path_factory):
    exe = shutil.which("octave-cli")
    if exe is None:
        pytest.fail("octave-cli is not installed: the filters are checked against Octave's")
    plugins = os.environ.get("ZUMKA_OCTAVE_PLUGINS", str(ROOT / "build" / "octave"))
    work = tmp_path_factory.mktemp("octave_filters")
    data = {"sos_%s" % k: v for k, v in SOS.items()}
    code = []
    for name, what, sos, gain, rec, axis, extra in CASES:
        xo, rest = _layout(X[rec], axis)
        data["x_%s" % name] = xo
        data["g_%s" % name] = np.float64(gain)
        K, C = SOS[sos].shape[0], xo.shape[1]
        if what == "resume":
            data["zi_%s" % name] = _full_state(_start_state(name, K, rest, extra), K, C)
        code.append(_octave_case(name, what, sos, rec, K, C))
    scipy.io.savemat(str(work / "in.mat"), data)
    script = OCTAVE_SCRIPT % {"toolbox": ROOT / "toolbox", "plugins": plugins,
                              "cases": "\n".join(code)}
    (work / "run_cases.m").write_text(script)
    run = subprocess.run([exe, "--norc", "-q", "run_cases.m"], cwd=str(work),
                         capture_output=True, text=True, timeout=600)
    if run.returncode != 0 or not (work / "out.mat").exists():
        pytest.fail("octave-cli failed (%d):\n%s\n%s" % (run.returncode, run.stdout, run.stderr))
    return scipy.io.loadmat(str(work / "out.mat"))


def _assert_bits(got, want, what):
    got = np.ascontiguousarray(got, dtype=np.float64)
    want = np.ascontiguousarray(want, dtype=np.float64)
    assert got.shape == want.shape, "%s: shape %s, Octave %s" % (what, got.shape, want.shape)
    np.testing.assert_array_equal(np.isnan(got), np.isnan(want), err_msg=what + ": NaN positions")
    same = got.view(np.uint64) == want.view(np.uint64)
    assert same.all(), "%s: %d of %d values differ from Octave's, largest by %g" % (
        what, (~same).sum(), same.size, np.nanmax(np.abs(got - want)))


def _blocks(sos, gain, x, axis, lengths):
    """sosfilt block by block along axis, the state carried over."""
    K = SOS[sos].shape[0]
    n = x.shape[axis]
    edges = np.cumsum([0] + lengths + [n - sum(lengths)])
    zf = np.zeros((K, 2, 2))
    ys = []
    for a, b in zip(edges[:-1], edges[1:]):
        block = np.take(x, np.arange(a, b), axis=axis)
        y, zf = zumka.sosfilt(SOS[sos], block, axis=axis, zi=zf, gain=gain)
        ys.append(y)
    return np.concatenate(ys, axis=axis), zf


def _odd_by_hand(sos, gain, x):
    """miir_sosfiltfilt's padding and steady starts written with sosfilt
    and sosfilt_zi, for one (C, n) record: the steady states sosfilt_zi
    gives are those sosfiltfilt starts from."""
    K = sos.shape[0]
    n = x.shape[-1]
    m = min(6 * K, n - 1)
    head = 2 * x[:, :1] - x[:, m:0:-1]
    tail = 2 * x[:, -1:] - x[:, -2:-2 - m:-1] if m else x[:, :0]
    xp = np.concatenate([head, x, tail], axis=1)
    y, _ = zumka.sosfilt(sos, xp, zi=zumka.sosfilt_zi(sos, xp[:, 0], gain=gain), gain=gain)
    r = y[:, ::-1]
    y, _ = zumka.sosfilt(sos, r, zi=zumka.sosfilt_zi(sos, r[:, 0], gain=gain), gain=gain)
    return y[:, ::-1][:, m:m + n]


@pytest.mark.parametrize("case", CASES, ids=[c[0] for c in CASES])
def test_octave_bits(octave, case):
    name, what, sos, gain, rec, axis, extra = case
    x = X[rec]
    s = SOS[sos]
    K = s.shape[0]
    xo, rest = _layout(x, axis)
    C = xo.shape[1]
    want = _from_layout(octave["y_" + name], rest, axis)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        if what == "filt":
            y = zumka.sosfilt(s, x, axis=axis, gain=gain)
            _, zf = zumka.sosfilt(s, x, axis=axis, zi=np.zeros((K, 2, 2)), gain=gain)
        elif what == "blocks":
            y, zf = _blocks(sos, gain, x, axis, extra)
        elif what == "resume":
            zi = _start_state(name, K, rest, extra)
            y, zf = zumka.sosfilt(s, x, axis=axis, zi=zi, gain=gain)
        else:
            y = zumka.sosfiltfilt(s, x, axis=axis, padding=what, gain=gain)
    unstable = [w for w in caught if "zumka:" in str(w.message) and ":unstable:" in str(w.message)]
    assert bool(unstable) == (sos == "integ")
    assert y.dtype == np.float64 and y.shape == np.shape(x)
    _assert_bits(y, want, name + ": y")
    if what in ("filt", "blocks", "resume"):
        assert zf.shape == (K,) + rest + (2, 2)
        _assert_bits(zf.reshape(K, C, 4), octave["z_" + name], name + ": zf")
    if what in ("filt", "blocks"):
        q = zumka.scipy_zi(s, zf, gain=gain)
        assert q.shape == (K,) + rest + (2,)
        _assert_bits(q.reshape(K, C, 2), octave["q_" + name], name + ": miir_zi")
    if what == "odd" and C and xo.shape[0]:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", RuntimeWarning)
            by_hand = _odd_by_hand(s, gain, xo.T)
        _assert_bits(by_hand, octave["y_" + name].T, name + ": by sosfilt_zi")


def _scipy_sos(sos, gain):
    s = sos / sos[:, 3:4]
    s[0, :3] *= gain
    return s


@pytest.mark.parametrize("sos", ["one", "butter6", "band20", "cheby"])
def test_scipy(sos):
    """zumka's filters and states against scipy.signal's, to rounding."""
    s, gain = SOS[sos], 0.8
    s1 = _scipy_sos(s, gain)
    K = s.shape[0]
    x = X["cube1"]  # (2, 400, 3), along axis 1
    n = x.shape[1]

    def close(got, want):
        np.testing.assert_allclose(got, want, rtol=0, atol=1e-10 * max(1.0, np.abs(want).max()))

    close(zumka.sosfilt(s, x, axis=1, gain=gain), ss.sosfilt(s1, x, axis=1))
    close(zumka.sosfiltfilt(s, x, axis=1, gain=gain),
          ss.sosfiltfilt(s1, x, axis=1, padlen=min(6 * K, n - 1)))
    # 'none': the backward pass continues from the forward pass's state
    yf, zf = ss.sosfilt(s1, x, axis=1, zi=np.zeros((K, 2, 2, 3)))
    yb, _ = ss.sosfilt(s1, yf[:, ::-1], axis=1, zi=zf)
    close(zumka.sosfiltfilt(s, x, axis=1, padding="none", gain=gain), yb[:, ::-1])
    # a stream of zumka continued in scipy through scipy_zi
    y1, z1 = zumka.sosfilt(s, x[:, :150], axis=1, zi=np.zeros((K, 2, 2)), gain=gain)
    z = zumka.scipy_zi(s, z1, axis=1, gain=gain)
    assert z.shape == (K, 2, 2, 3)
    y2, _ = ss.sosfilt(s1, x[:, 150:], axis=1, zi=z)
    close(np.concatenate([y1, y2], axis=1), ss.sosfilt(s1, x, axis=1))
    # the steady state: a constant input stays constant at the gain at DC
    x0 = np.array([[1.5, -2.0], [0.0, 7.0]])
    zi = zumka.sosfilt_zi(s, x0, gain=gain)
    assert zi.shape == (K, 2, 2, 2, 2)
    close(zumka.scipy_zi(s, zi, gain=gain), ss.sosfilt_zi(s1)[:, None, None, :] * x0[..., None])
    y, _ = zumka.sosfilt(s, np.repeat(x0[..., None], 50, axis=-1), zi=zi, gain=gain)
    dc = np.prod(s1[:, :3].sum(axis=1) / s1[:, 3:].sum(axis=1))
    close(y, np.repeat(dc * x0[..., None], 50, axis=-1))
    close(zumka.sosfilt_zi(s, gain=gain), zumka.sosfilt_zi(s, [1.0], gain=gain)[:, 0])


SOS2 = SOS["butter6"]
REFUSALS = [
    ("sosfilt:badX", lambda: zumka.sosfilt(SOS2, np.ones(10) * 1j)),
    ("sosfiltfilt:badX", lambda: zumka.sosfiltfilt(SOS2, np.ones((2, 10), np.complex64))),
    ("sosfilt:badX", lambda: zumka.sosfilt(SOS2, np.ones(10, bool))),
    ("sosfilt:badX", lambda: zumka.sosfilt(SOS2, 3.0)),
    ("sosfilt:badSos", lambda: zumka.sosfilt(np.ones((2, 5)), np.ones(10))),
    ("sosfiltfilt:badSos", lambda: zumka.sosfiltfilt(np.ones(6), np.ones(10))),
    ("sosfilt:badSos", lambda: zumka.sosfilt(np.zeros((0, 6)), np.ones(10))),
    ("sosfilt_zi:badSos", lambda: zumka.sosfilt_zi(SOS2 + 0j)),
    ("sosfilt:nonFinite", lambda: zumka.sosfilt([[1, 0, 0, 1, np.nan, 0]], np.ones(10))),
    ("sosfilt:nonFinite", lambda: zumka.sosfilt(SOS2, np.ones(10), gain=np.inf)),
    ("sosfilt:badGain", lambda: zumka.sosfilt(SOS2, np.ones(10), gain=[1, 2])),
    ("sosfiltfilt:zeroA0", lambda: zumka.sosfiltfilt([[1, 0, 0, 0, 1, 0]], np.ones(10))),
    ("sosfilt:badAxis", lambda: zumka.sosfilt(SOS2, np.ones((2, 10)), axis=2)),
    ("sosfilt:badZi", lambda: zumka.sosfilt(SOS2, np.ones((2, 10)), zi=np.zeros((3, 2)))),
    ("sosfilt:badZi", lambda: zumka.sosfilt(SOS2, np.ones((2, 10)), zi=np.zeros((3, 3, 2, 2)))),
    ("sosfiltfilt:badPadding", lambda: zumka.sosfiltfilt(SOS2, np.ones(10), padding="even")),
    ("scipy_zi:badZi", lambda: zumka.scipy_zi(SOS2, np.zeros((2, 2, 2)))),
    ("scipy_zi:badAxis", lambda: zumka.scipy_zi(SOS2, np.zeros((3, 4, 2, 2)), axis=2)),
]


@pytest.mark.parametrize("ident,call", REFUSALS, ids=[r[0] for r in REFUSALS])
def test_refusals(ident, call):
    with pytest.raises(ZumkaError) as e:
        call()
    assert isinstance(e.value, ValueError)
    fn, what = ident.split(":")
    assert str(e.value).startswith("zumka:%s:%s: zumka.%s: " % (fn, what, fn)), str(e.value)


def test_unstable_warns():
    with pytest.warns(RuntimeWarning, match=r"^zumka:sosfilt:unstable: zumka\.sosfilt: .*row 1 "):
        zumka.sosfilt([[1, 0, 0, 1, -0.5, 0], [1, 0, 0, 1, -2, 1.01]], np.ones(5))
