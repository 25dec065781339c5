#!/usr/bin/python3
"""Times scipy.signal.welch for bench/lpsd_octave/peers.m.

    peers_scipy.py --check
    peers_scipy.py RECORD FS REPS NPERSEG [NPERSEG ...]

RECORD holds the samples as little-endian float64 (what peers.m writes
with fwrite(..., 'double')), so that welch sees the same record as the
Octave estimators.  Each NPERSEG is run REPS times with a periodic Hann
window of that length, half overlap and welch's other defaults (the mean
of each segment removed, one-sided density).  Prints one line per
NPERSEG: "welch NPERSEG t1 t2 ..." in seconds (the call alone, not the
reading of the file).

scipy.fft runs on one thread unless it is given workers, and welch gives
none; the BLAS and OpenMP pools are set to one thread as well before numpy
loads, so that the whole helper is single-threaded.

--check prints the versions and exits with 0 if numpy and scipy load,
otherwise prints why not and exits with 1.
"""
import os
import sys

for var in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ[var] = "1"


def load():
    import numpy
    import scipy
    import scipy.signal
    return numpy, scipy


def main(argv):
    if len(argv) == 2 and argv[1] == "--check":
        try:
            numpy, scipy = load()
        except ImportError as err:
            print("%s (%s; tools/install-deps.sh installs python3-scipy)"
                  % (err, sys.executable))
            return 1
        print("numpy %s, scipy %s, %s" % (numpy.__version__, scipy.__version__,
                                          sys.executable))
        return 0
    if len(argv) < 5:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    numpy, scipy = load()
    import time
    from scipy.signal import welch
    path, fs, reps = argv[1], float(argv[2]), int(argv[3])
    x = numpy.fromfile(path, dtype="<f8")
    for nperseg in (int(float(a)) for a in argv[4:]):
        times = []
        for _ in range(reps):
            t = time.perf_counter()
            f, pxx = welch(x, fs=fs, window="hann", nperseg=nperseg,
                           noverlap=nperseg // 2)
            times.append(time.perf_counter() - t)
            del f, pxx
        print("welch %d %s" % (nperseg, " ".join("%.6f" % t for t in times)))
        sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
