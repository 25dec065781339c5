"""zumka.dask on a LocalCluster of worker processes, the record in a zarr
store chunked in time, so that no task holds more than a chunk of it."""

import os

import numpy as np
import pytest

import zumka
from conftest import record, same_bits

import dask.array as da  # noqa: E402  (Debian's python3-dask; make deps installs it)
import distributed  # noqa: E402
import zarr  # noqa: E402

import zumka.dask  # noqa: E402

FS = 1000
N = 240000
# distributed's tornado loop, not this module
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")


@pytest.fixture(scope="module")
def cluster():
    with distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as lc, distributed.Client(lc) as client:
        yield client


@pytest.fixture(scope="module")
def store(tmp_path_factory):
    X = record(N, 4, seed=21)
    path = str(tmp_path_factory.mktemp("zarr") / "record.zarr")
    z = zarr.open(path, mode="w", shape=X.shape, chunks=(2, 30000), dtype="f8")
    z[:] = X
    return path, X


def test_lpsd_on_the_cluster(cluster, store):
    path, X = store
    a = da.from_zarr(path)  # 2 x 8 chunks, of 60000 samples each
    assert a.numblocks == (2, 8)
    _, want = zumka.lpsd(X, FS, prewhiten=0)
    # time chunked, the default mean: chunks fed in time order, the bits
    f, P = zumka.dask.lpsd(a, FS)
    assert same_bits(P, want)
    # or every chunk's state at once, merged: within rounding
    _, P = zumka.dask.lpsd(a, FS, merge="tree")
    scale = np.max(want, axis=-1, keepdims=True)
    assert np.max(np.abs(P - want) / scale) < 1e-13
    # channels apart, each block whole: the one-process call with any options
    _, full = zumka.lpsd(X, FS, overlap=30, average="median", prewhiten=0)
    _, P = zumka.dask.lpsd(a.rechunk((1, N)), FS, overlap=30, average="median")
    assert same_bits(P, full)
    # 'auto' takes the order from the first channel of each block of channels
    _, P = zumka.dask.lpsd(a.rechunk((4, N)), FS, prewhiten="auto")
    assert same_bits(P, zumka.lpsd(X, FS)[1])
    # time chunked without detrending: states of every chunk merged
    _, none = zumka.lpsd(X, FS, detrend="none", prewhiten=0)
    _, P = zumka.dask.lpsd(a, FS, detrend="none", merge="tree")
    assert not same_bits(P, none)  # another order of the sums
    np.testing.assert_allclose(P, none, rtol=1e-12, atol=0)
    scale = np.max(none, axis=-1, keepdims=True)
    assert np.max(np.abs(P - none) / scale) < 1e-13  # 4e-14 measured: the seams' sums


def test_cross_functions_on_the_cluster(cluster, store):
    path, X = store
    a = da.from_zarr(path)
    x, y = a[0], a[1:]
    _, want = zumka.lcohere(X[0], X[1:], FS, prewhiten=0)
    _, coh = zumka.dask.lcohere(x, y, FS)
    assert same_bits(coh, want)
    _, coh = zumka.dask.lcohere(x, y, FS, merge="tree")
    assert np.max(np.abs(coh - want)) < 1e-12
    # merged cross terms: each segment cut by a seam is the sum of its two
    # parts, rounded apart; 5e-14 of the largest term measured here (the
    # record's offset and walk make the sums much larger than the result)
    _, Pxy = zumka.dask.lcsd(x, y, FS, detrend="none", merge="tree")
    _, ref = zumka.lcsd(X[0], X[1:], FS, detrend="none", prewhiten=0)
    scale = np.max(np.abs(ref), axis=-1, keepdims=True)
    assert np.max(np.abs(Pxy - ref) / scale) < 1e-13
    _, H = zumka.dask.ltfe(x, y.rechunk((3, N)), FS, merge="chain")
    assert same_bits(H, zumka.ltfe(X[0], X[1:], FS, prewhiten=0)[1])


def test_refusals(cluster, store):
    path, _ = store
    a = da.from_zarr(path)
    with pytest.raises(zumka.ZumkaError, match="zumka:lpsd:badPrewhiten"):
        zumka.dask.lpsd(a, FS, prewhiten="auto")
    with pytest.raises(zumka.ZumkaError, match="zumka:lpsd:badDetrend"):
        zumka.dask.lpsd(a, FS, detrend="linear")
    with pytest.raises(zumka.ZumkaError, match="zumka:lpsd:badOption"):
        zumka.dask.lpsd(a, FS, merge="fold")
    with pytest.raises(zumka.ZumkaError, match="zumka:lcsd:sizeMismatch"):
        zumka.dask.lcsd(a[0, :1000], a[1:], FS)


def test_a_worker_killed_in_the_middle(cluster, tmp_path):
    """SIGKILL to a worker process while a run is under way: the scheduler
    recomputes what it held, and the result is still the one-process
    call's, bit for bit (or the run fails with a clear error); nothing
    hangs (a bound on the wait)."""
    import signal
    import time
    X = record(2_000_000, 4, seed=5)
    path = str(tmp_path / "kill.zarr")
    z = zarr.open(path, mode="w", shape=X.shape, chunks=(2, 100_000), dtype="f8")
    z[:] = X
    _, want = zumka.lpsd(X, FS, prewhiten=0)
    delayed = zumka.dask.lpsd(da.from_zarr(path), FS, merge="chain", compute=False)
    future = cluster.compute(delayed)
    pids = cluster.run(os.getpid)
    # wait until the chains are under way: some chunk fed, not all
    deadline = time.time() + 30
    while time.time() < deadline and not future.done():
        processing = cluster.processing()
        if any(processing.values()):
            break
        time.sleep(0.05)
    time.sleep(0.5)
    assert not future.done(), "the run ended before a worker could be killed"
    victim = next(w for w, p in pids.items() if cluster.processing().get(w))
    os.kill(pids[victim], signal.SIGKILL)
    f, P = future.result(timeout=300)
    assert same_bits(P, want)
