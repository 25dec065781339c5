"""The module gives the bits of its Octave counterparts on the same
samples and options: a table of cases across windows, options and
channels, all run in one Octave session."""

import numpy as np
import pytest

import zumka
from conftest import record, run_octave, same_bits

N = 60000
FS = 1000

# (name, Octave call of [Pxx, f, P, enbw, st] = zumka_lpsd(x-or-X, ...), Python keywords)
LPSD_CASES = [
    ("default", "x, 1000", dict(data="x", fs=1000)),
    ("flattop_linear", "x, 1000, 'HFT248D', 300, 'Detrend', 'linear', 'Overlap', 30",
     dict(data="x", fs=1000, window="HFT248D", Jdes=300, detrend="linear", overlap=30)),
    ("kaiser_plain", "x, 1000, {'Kaiser', 150}, 200, 50, 3, 'TrendFit', 'plain'",
     dict(data="x", fs=1000, window=("Kaiser", 150), Jdes=200, Kdes=50, Kmin=3,
          trendfit="plain")),
    ("exact_none", "x, 1000, 'Hanning', 'Detrend', 'none', 'Prewhiten', 0, 'Fast', false",
     dict(data="x", fs=1000, detrend="none", prewhiten=0, fast=False)),
    ("median", "x, 1000, 'Average', 'median', 'Overlap', 50",
     dict(data="x", fs=1000, average="median", overlap=50)),
    ("frequencies", "x, 1000, 'Frequencies', [0.05 0.5 5 50 400]",
     dict(data="x", fs=1000, frequencies=[0.05, 0.5, 5, 50, 400])),
    ("range_asd", "x, 1000, 'Jdes', 100, 'FrequencyRange', [1 200], 'Units', 'asd'",
     dict(data="x", fs=1000, Jdes=100, frequency_range=(1, 200), units="asd")),
    ("channels_fs", "X, 10.5, 'BH92', 150",
     dict(data="X", fs=10.5, window="BH92", Jdes=150)),
    ("prewhiten2_db", "x, 1000, 'Jdes', 100, 'Prewhiten', 2, 'Units', 'db'",
     dict(data="x", fs=1000, Jdes=100, prewhiten=2, units="db")),
    ("channels_median", "X, 1000, 'Average', 'median', 'Detrend', 'linear'",
     dict(data="X", fs=1000, average="median", detrend="linear")),
]

CROSS_CASES = [
    ("default", "x, Y, 1000", dict(fs=1000)),
    ("none_flattop", "x, Y, 1000, 'HFT116D', 120, 'Detrend', 'none', 'Overlap', 0",
     dict(fs=1000, window="HFT116D", Jdes=120, detrend="none", overlap=0)),
]


def _script():
    s = ["X = [x, Y];"]
    for name, call, _ in LPSD_CASES:
        s.append(f"[a, f, b, e, st] = zumka_lpsd({call}, 'Progress', false); "
                 f"r.{name} = struct('Pxx', a, 'f', f, 'P', b, 'enbw', e, 'nav', st.nav, "
                 f"'dof', st.dof, 'ci', st.ci);")
    for name, call, _ in CROSS_CASES:
        s.append(f"[Pxy, f] = zumka_lcsd({call}, 'Progress', false); "
                 f"[coh, ~, nav, sc] = zumka_lcohere({call}, 'Progress', false); "
                 f"[H, ~, ~, ~, sh] = zumka_ltfe({call}, 'Progress', false); "
                 f"c.{name} = struct('Pxy', Pxy, 'f', f, 'coh', coh, 'nav', nav, 'cci', sc.ci, "
                 f"'unbiased', sc.unbiased, 'H', H, 'hci', sh.ci, 'phase', sh.phase_ci, "
                 f"'dof', sh.dof);")
    s.append("w = zumka_window('HFT248D', 1000); k = zumka_window({'Kaiser', 90}, 777);")
    s.append("[pf, pr, pm, pL] = zumka_lpsd_plan(1e6, 1000, 500, 80, 3, 40);")
    s.append("S = zumka_lpsd_open(1000, numel(x)); S = zumka_lpsd_feed(S, x(1:12345)); "
             "S = zumka_lpsd_feed(S, x(12346:end)); [sP, ~, ~, ~, sst] = zumka_lpsd_result(S);")
    s.append("T = zumka_lpsd_open(1000, N, 'NumChannels', 3, 'Cross', true, 'Detrend', 'none'); "
             "T = zumka_lpsd_feed(T, [x, Y]); tP = zumka_lcsd_result(T);")
    s.append("save('-mat7-binary', out, 'r', 'c', 'w', 'k', 'pf', 'pr', 'pm', 'pL', 'sP', 'sst', "
             "'tP');")
    return "\n".join(s)


@pytest.fixture(scope="module")
def octave(octave_ok):
    data = record(N, 3, seed=11)
    x, Y = data[0], data[1:]
    Y = Y + 0.3 * x  # coherent with x
    out = run_octave(_script(), {"x": x, "Y": Y.T, "N": np.array([N])})
    return x, Y, out


def _field(s, name):
    return np.asarray(getattr(s, name))


@pytest.mark.parametrize("name,call,kw", LPSD_CASES, ids=[c[0] for c in LPSD_CASES])
def test_lpsd(octave, name, call, kw):
    x, Y, out = octave
    kw = dict(kw)
    data = x if kw.pop("data") == "x" else np.vstack([x, Y])
    r = zumka.lpsd(data, kw.pop("fs"), full=True, **kw)
    o = out["r"][0, 0].__dict__[name][0, 0]
    f = _field(o, "f").ravel()
    assert same_bits(r.f, f)
    multi = data.ndim > 1
    for key in ("Pxx", "P"):
        want = _field(o, key)
        got = r.__dict__[key]
        assert same_bits(got.T if multi else got, want if multi else want.ravel()), key
    for key in ("enbw", "nav", "dof"):
        assert same_bits(r.__dict__[key], _field(o, key).ravel()), key
    ci = _field(o, "ci")  # (nf, 2[, C])
    got = np.moveaxis(r.ci, 0, -1) if multi else r.ci
    assert same_bits(got, ci), "ci"


@pytest.mark.parametrize("name,call,kw", CROSS_CASES, ids=[c[0] for c in CROSS_CASES])
def test_cross(octave, name, call, kw):
    x, Y, out = octave
    o = out["c"][0, 0].__dict__[name][0, 0]
    kw = dict(kw)
    fs = kw.pop("fs")
    f, Pxy = zumka.lcsd(x, Y, fs, **kw)
    assert same_bits(f, _field(o, "f").ravel())
    assert same_bits(Pxy.T, _field(o, "Pxy"))
    c = zumka.lcohere(x, Y, fs, full=True, **kw)
    assert same_bits(c.coh.T, _field(o, "coh"))
    assert same_bits(c.nav, _field(o, "nav").ravel())
    assert same_bits(c.unbiased.T, _field(o, "unbiased"))
    # the interval's normal quantile is Octave's erfinv there, an inverse
    # by Newton steps here: within rounding
    np.testing.assert_allclose(np.moveaxis(c.ci, 0, -1), _field(o, "cci"), rtol=1e-11, atol=0)
    h = zumka.ltfe(x, Y, fs, full=True, **kw)
    assert same_bits(h.H.T, _field(o, "H"))
    assert same_bits(h.dof, _field(o, "dof").ravel())
    assert same_bits(np.moveaxis(h.ci, 0, -1), _field(o, "hci"))
    assert same_bits(np.moveaxis(h.phase_ci, 0, -1), _field(o, "phase"))


def test_windows_plan_streams(octave):
    x, Y, out = octave
    w = zumka.window("HFT248D", 1000)
    assert same_bits(w["win"], out["w"].ravel())
    k = zumka.window("Kaiser", 777, 90)
    assert same_bits(k["win"], out["k"].ravel())
    f, r, m, L = zumka.lpsd_plan(1e6, 1000, 500, 80, 3, 40)
    for got, key in ((f, "pf"), (r, "pr"), (m, "pm"), (L, "pL")):
        assert same_bits(got, out[key].ravel()), key
    # a stream fed in other blocks than Octave's
    s = zumka.LpsdStream(1000, x.size)
    for i in range(0, x.size, 7001):
        s.feed(x[i:i + 7001])
    res = s.result(full=True)
    assert same_bits(res.Pxx, out["sP"].ravel())
    o = out["sst"][0, 0]
    assert same_bits(res.dof, _field(o, "dof").ravel())
    assert same_bits(res.ci, _field(o, "ci"))
    t = zumka.LpsdStream(1000, x.size, channels=3, cross=True, detrend="none")
    t.feed(np.vstack([x, Y])[:, :30000]).feed(np.vstack([x, Y])[:, 30000:])
    _, P = t.cross_result()
    assert same_bits(np.moveaxis(P, -1, 0), out["tP"])
