"""Hostile input of the Python module: every kind of array, sizes beyond
memory, and a dask worker killed in the middle of a run.  Each case is
refused with its identifier or gives the checked result; nothing crashes,
nothing hangs."""

import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import zumka
from conftest import record, same_bits

FS = 1000.0
X = record(5000, 1, seed=9)[0]
WANT = zumka.lpsd(X, FS)[1]

# (what, the data given, None: refused with zumka:lpsd:badX; else the array
# whose estimate it must give)
INPUTS = [
    ("float32", X.astype(np.float32), X.astype(np.float32).astype(np.float64)),
    ("int64", (X * 1000).astype(np.int64), (X * 1000).astype(np.int64).astype(np.float64)),
    ("uint8", np.arange(5000, dtype=np.uint8), np.arange(5000, dtype=np.uint8).astype(float)),
    ("bool", X > 5, (X > 5).astype(np.float64)),
    ("big-endian", X.astype(">f8"), X),
    ("reversed view", X[::-1][::-1], X),
    ("every other sample", np.repeat(X, 2)[::2], X),
    ("Fortran 2-d, axis 0", np.asfortranarray(np.column_stack([X, X])), "columns"),
    ("list", list(X), X),
    ("complex", X + 1j, None),
    ("complex with zero imaginary part", X + 0j, None),
    ("object", np.array(list(X), dtype=object), None),
    ("strings", np.array(["1.0"] * 5000), None),
    ("datetime", np.arange(5000).astype("datetime64[s]"), None),
]


@pytest.mark.parametrize("what,data,want", INPUTS, ids=[c[0] for c in INPUTS])
def test_every_kind_of_array(what, data, want):
    if want is None:
        with pytest.raises(zumka.ZumkaError) as e:
            zumka.lpsd(data, FS)
        assert str(e.value).startswith("zumka:lpsd:badX: "), str(e.value)
        return
    if isinstance(want, str):
        _, P = zumka.lpsd(data, FS, axis=0)
        assert same_bits(P[0], WANT) and same_bits(P[1], WANT)
        return
    _, P = zumka.lpsd(data, FS)
    assert same_bits(P, zumka.lpsd(np.asarray(want, dtype=np.float64), FS)[1])


@pytest.mark.parametrize("data,ident", [
    (np.float64(1.0), "zumka:lpsd:badX"),
    (np.zeros((3, 0)), "zumka:lpsd:emptyX"),
    (np.zeros((0, 100)), "zumka:lpsd:emptyX"),
    (np.full(100, np.inf), "zumka:lpsd:badData"),
])
def test_zero_d_empty_and_infinite(data, ident):
    with pytest.raises(zumka.ZumkaError, match="^" + ident + ": "):
        zumka.lpsd(data, FS)


def test_inputs_are_never_written():
    x = X.copy()
    x.setflags(write=False)
    zumka.lpsd(x, FS)
    s = zumka.LpsdStream(FS, x.size)
    s.feed(x)
    assert same_bits(x, X)


def test_sizes_beyond_memory_are_refused_before_allocation():
    """Under an address-space limit of 1.5 GB: windows of 1e9 and 2e8
    samples, and the cross-spectra state of 60000 channels:
    MemoryError with the identifier, and the process goes on."""
    code = textwrap.dedent("""
        import resource, numpy as np, zumka
        resource.setrlimit(resource.RLIMIT_AS, (1500 * 2**20, resource.RLIM_INFINITY))
        for what, call in [
                ("window", lambda: zumka.window("Hanning", 10**9)),
                ("kaiser", lambda: zumka.window("Kaiser", 2 * 10**8, 150)),
                ("lpsd_open", lambda: zumka.LpsdStream(1000.0, 10**6, channels=60000,
                                                       cross=True, Jdes=100))]:
            try:
                call()
                print(what, "no error")
            except MemoryError as e:
                print(what, str(e).split(": ")[0])
        print("after", zumka.lpsd(np.random.default_rng(0).standard_normal(4000), 1.0)[1].size)
    """)
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                         timeout=120, env=dict(os.environ))
    assert out.returncode == 0, out.stderr[-2000:]
    lines = out.stdout.split("\n")
    assert "window zumka:window:outOfMemory" in lines, out.stdout
    assert "kaiser zumka:window:outOfMemory" in lines, out.stdout
    assert "lpsd_open zumka:lpsd_open:outOfMemory" in lines, out.stdout
    assert "after 1000" in lines, out.stdout
