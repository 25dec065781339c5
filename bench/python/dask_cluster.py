"""8 channels of 1e8 samples: zumka.dask on a LocalCluster of 4 worker
processes, the record in a zarr store chunked in time, against the
one-process zumka.lpsd on the record in memory; and zumka.lpsd against
scipy.signal.welch on equal data.

    PYTHONPATH=build/python/site /usr/bin/python3 bench/python/dask_cluster.py [nx] [channels]

Prints the times, the agreement, and the peak resident memory of each
worker process (from /proc/<pid>/status, VmHWM) and of this process.
ZUMKA_BENCH_PARTS (default "mean,none,chain,one,welch") chooses the runs:
the dask run with the default detrending, the one without (both with the
chunks' states merged), the default detrending fed in time order
(merge='chain'), the one-process call and the comparison with scipy's
welch.
"""

import os
import shutil
import sys
import tempfile
import time

import numpy as np

import zumka


def vmhwm(pid="self"):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024  # MB
    return float("nan")


def main():
    parts = os.environ.get("ZUMKA_BENCH_PARTS", "mean,none,chain,one,welch").split(",")
    nx = int(float(sys.argv[1])) if len(sys.argv) > 1 else 10 ** 8
    C = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    chunk = 10 ** 7
    import dask.array as da
    import distributed
    import zarr
    import zumka.dask

    d = tempfile.mkdtemp(dir=os.environ.get("TMPDIR", "/tmp"))
    path = os.path.join(d, "record.zarr")
    rng = np.random.default_rng(1)
    z = zarr.open(path, mode="w", shape=(C, nx), chunks=(2, chunk), dtype="f8",
                  compressor=None)
    t = time.time()
    walk = np.zeros(C)
    for i in range(0, nx, chunk):
        n = min(chunk, nx - i)
        w = rng.standard_normal((C, n))
        z[:, i:i + n] = walk[:, None] + np.cumsum(w, axis=1) * 1e-3 + rng.standard_normal((C, n))
        walk += w.sum(axis=1) * 1e-3
    print(f"wrote {C} x {nx:.0e} samples ({C * nx * 8 / 1e9:.1f} GB) in {time.time() - t:.1f} s")

    threads = max(1, os.cpu_count() // 4)
    with distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True,
                                  dashboard_address=None,
                                  memory_limit="5GB") as lc, distributed.Client(lc) as client:
        a = da.from_zarr(path)
        pids = list(client.run(os.getpid).values())
        P = Pn = None
        if "mean" in parts:
            t = time.time()
            f, P = zumka.dask.lpsd(a, 1000, threads=threads)
            peaks = [vmhwm(p) for p in pids]
            print(f"dask, 4 workers x {threads} threads, chunks (2, {chunk:.0e}), detrend 'mean' "
                  f"(states merged): {time.time() - t:.1f} s; peak RSS per worker "
                  f"{', '.join(f'{p:.0f}' for p in peaks)} MB", flush=True)
        if "none" in parts:
            t = time.time()
            _, Pn = zumka.dask.lpsd(a, 1000, threads=threads, detrend="none")
            peaks = [vmhwm(p) for p in pids]
            print(f"dask, detrend 'none' (states merged): {time.time() - t:.1f} s; peak RSS per "
                  f"worker so far {', '.join(f'{p:.0f}' for p in peaks)} MB", flush=True)
        if "chain" in parts:
            t = time.time()
            _, Pc = zumka.dask.lpsd(a, 1000, threads=threads, merge="chain")
            print(f"dask, detrend 'mean', merge='chain' (fed in time order): "
                  f"{time.time() - t:.1f} s", flush=True)
    if "one" not in parts:
        shutil.rmtree(d)
        return

    X = np.asarray(zarr.open(path, mode="r")[:])
    t = time.time()
    _, P1 = zumka.lpsd(X, 1000, prewhiten=0)
    t_one = time.time() - t
    _, Pn1 = zumka.lpsd(X, 1000, prewhiten=0, detrend="none")
    scale = np.max(Pn1, axis=-1, keepdims=True)
    same = "-" if P is None else np.array_equal(P, P1)
    within = "-" if Pn is None else f"{np.max(np.abs(Pn - Pn1) / scale):.1e}"
    print(f"one process, {os.cpu_count()} threads: {t_one:.1f} s; same bits (mean): {same}; "
          f"merged (none) within {within} of the largest value; this process's peak RSS "
          f"{vmhwm():.0f} MB")
    shutil.rmtree(d)

    if "welch" not in parts:
        return
    from scipy import signal
    x = X[0, :10 ** 7].copy()
    del X
    for nper in (2 ** 12, 2 ** 16):
        t = time.time()
        signal.welch(x, 1000, nperseg=nper)
        t_w = time.time() - t
        print(f"scipy.signal.welch, 1e7 samples, nperseg {nper}: {t_w:.2f} s")
    for th in (1, os.cpu_count()):
        t = time.time()
        zumka.lpsd(x, 1000, threads=th)
        print(f"zumka.lpsd, 1e7 samples, 1000 frequencies, {th} thread(s): {time.time() - t:.2f} s")


if __name__ == "__main__":
    main()
