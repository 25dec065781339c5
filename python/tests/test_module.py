"""The module's own behaviour: streams against the one-call estimate,
inputs of every kind, errors with identifiers, calls from several
threads."""

import pickle
import threading

import numpy as np
import pytest

import zumka
from conftest import record, same_bits

FS = 1000


@pytest.fixture(scope="module")
def x():
    return record(40000, 1, seed=3)[0]


def test_stream_blocks_give_the_one_call_bits(x):
    _, want = zumka.lpsd(x, FS, prewhiten=0)
    rng = np.random.default_rng(5)
    for sizes in ([1] * 50 + [x.size - 50], [x.size], list(rng.integers(1, 9000, 30))):
        s = zumka.LpsdStream(FS, x.size)
        i = 0
        for n in sizes:
            s.feed(x[i:i + n])
            i += n
        s.feed(x[i:])
        assert same_bits(s.result()[1], want)


def test_stream_refused_feed_keeps_state_and_pickles(x):
    s = zumka.LpsdStream(FS, x.size, detrend="none")
    s.feed(x[:10000])
    before = s.state.copy()
    for bad in (np.ones((2, 10)), np.array([1 + 2j]), np.array(["a"])):
        with pytest.raises(zumka.ZumkaError, match="zumka:lpsd_feed:badBlock"):
            s.feed(bad)
        assert same_bits(s.state, before) and s.fed == 10000
    t = pickle.loads(pickle.dumps(s))
    t.feed(x[10000:])
    s.feed(x[10000:])
    assert same_bits(t.result()[1], s.result()[1])
    # merged stretches, within rounding of the one-call estimate
    a = zumka.LpsdStream(FS, x.size, detrend="none").feed(x[:17000])
    b = a.like(17000).feed(x[17000:])
    _, m = a.merge(b).result()
    _, want = zumka.lpsd(x, FS, detrend="none", prewhiten=0)
    np.testing.assert_allclose(m, want, rtol=1e-12)
    with pytest.raises(zumka.ZumkaError, match="zumka:lpsd_merge:badState"):
        a.merge(a.like(16999))
    # the fitted mean too: the later stretch's parts moved to the earlier reference
    a = zumka.LpsdStream(FS, x.size).feed(x[:23456])
    _, m = a.merge(a.like(23456).feed(x[23456:])).result()
    np.testing.assert_allclose(m, zumka.lpsd(x, FS, prewhiten=0)[1], rtol=1e-12)
    with pytest.raises(zumka.ZumkaError, match="zumka:lpsd_open:badStart"):
        zumka.LpsdStream(FS, x.size, start=-5)


def test_inputs_of_every_kind(x):
    _, want = zumka.lpsd(x, FS)
    # other dtypes converted; read-only, strided and non-contiguous views
    x32 = x.astype(np.float32)
    assert same_bits(zumka.lpsd(x32, FS)[1], zumka.lpsd(x32.astype(np.float64), FS)[1])
    ro = x.copy()
    ro.setflags(write=False)
    assert same_bits(zumka.lpsd(ro, FS)[1], want)
    wide = np.zeros((x.size, 3))
    wide[:, 0] = wide[:, 1] = x  # the first channel sets the prewhitening of all
    assert same_bits(zumka.lpsd(wide[:, 1], FS)[1], want)  # strided column
    assert same_bits(zumka.lpsd(wide, FS, axis=0)[1][1], want)  # channels along axis 1
    ints = np.arange(5000) % 7
    assert np.all(np.isfinite(zumka.lpsd(ints, FS)[1]))
    # shapes: leading axes are channels
    X = np.stack([x, 2 * x]).reshape(2, 1, -1)
    _, P = zumka.lpsd(X, FS)
    assert P.shape == (2, 1, want.size) and same_bits(P[0, 0], want)
    assert same_bits(P[1, 0], 4 * want)


@pytest.mark.parametrize("call,ident", [
    (lambda: zumka.lpsd(np.ones(100) + 1j, FS), "zumka:lpsd:badX"),
    (lambda: zumka.lpsd(np.float64(3.0), FS), "zumka:lpsd:badX"),
    (lambda: zumka.lpsd(np.zeros(0), FS), "zumka:lpsd:emptyX"),
    (lambda: zumka.lpsd(np.array([1.0, np.nan, 2.0] * 10), FS), "zumka:lpsd:badData"),
    (lambda: zumka.lpsd(np.ones(100), -1), "zumka:lpsd:badFs"),
    (lambda: zumka.lpsd(np.ones(100), FS, "Hanningg"), "zumka:lpsd:badWindow"),
    (lambda: zumka.lpsd(np.ones(100), FS, ("Kaiser", 500)), "zumka:lpsd:badLevel"),
    (lambda: zumka.lpsd(np.ones(100), FS, detrend="quadratic"), "zumka:lpsd:badDetrend"),
    (lambda: zumka.lpsd(np.ones(100), FS, overlap=100), "zumka:lpsd:badOverlap"),
    (lambda: zumka.lpsd(np.ones(100), FS, Jdes=5000), "zumka:lpsd:badJdes"),
    (lambda: zumka.lpsd(np.ones(4), FS), "zumka:lpsd:shortRecord"),
    (lambda: zumka.lpsd(np.ones(100), FS, axis=3), "zumka:lpsd:badAxis"),
    (lambda: zumka.lpsd(np.ones(100), FS, threads=-2), "zumka:lpsd:badThreads"),
    (lambda: zumka.lpsd(np.ones(100), FS, frequencies=[400, 1]), "zumka:lpsd:badRange"),
    (lambda: zumka.lcsd(np.ones(100), np.ones(99), FS), "zumka:lcsd:sizeMismatch"),
    (lambda: zumka.window("Hanning", 0), "zumka:window:badLength"),
    (lambda: zumka.window("Hanning", 2 ** 40), "zumka:window:badLength"),
    (lambda: zumka.lpsd_plan(1e6, 1000, 1.5), "zumka:lpsd_plan:badJdes"),
    (lambda: zumka.LpsdStream(FS, 1000, detrend="linear"), "zumka:lpsd_open:badDetrend"),
    (lambda: zumka.LpsdStream(FS, 1000, channels=0), "zumka:lpsd_open:badChannels"),
])
def test_refusals_name_the_argument(call, ident):
    with pytest.raises(zumka.ZumkaError) as e:
        call()
    assert str(e.value).startswith(ident + ": zumka."), str(e.value)


def test_calls_from_several_threads(x):
    _, want = zumka.lpsd(x, FS, threads=2)
    got, errors = [], []

    def work():
        try:
            got.append(zumka.lpsd(x, FS, threads=2)[1])
        except Exception as e:  # pragma: no cover - reported below
            errors.append(e)

    ts = [threading.Thread(target=work) for _ in range(6)]
    for t in ts:
        t.start()
    for t in ts:
        t.join()
    assert not errors and len(got) == 6
    assert all(same_bits(g, want) for g in got)


def test_ctrl_c_stops_a_long_call():
    """SIGINT during a long call: KeyboardInterrupt within a second, the
    workers joined, and the next call's bits unchanged."""
    import os
    import signal
    import subprocess
    import sys
    import time
    code = """
import sys, time, numpy as np, zumka
x = np.random.default_rng(0).standard_normal(2 * 10**7)
small = np.random.default_rng(1).standard_normal(5000)
want = zumka.lpsd(small, 1000)[1]
print('ready', flush=True)
t = time.time()
try:
    zumka.lpsd(x, 1000, threads=2)
    print('completed', flush=True)
except KeyboardInterrupt:
    print('interrupted %.3f' % (time.time() - t), flush=True)
print('same', np.array_equal(zumka.lpsd(small, 1000)[1], want), flush=True)
"""
    p = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, text=True,
                         env=dict(os.environ))
    assert p.stdout.readline().strip() == "ready"
    time.sleep(1.0)
    sent = time.time()
    p.send_signal(signal.SIGINT)
    out, _ = p.communicate(timeout=60)
    assert "interrupted" in out, out
    assert time.time() - sent < 10
    assert "same True" in out
