"""What the module's tests share: Octave runs whose outputs the module's
results are compared with, bit for bit."""

import os
import subprocess
import tempfile

import numpy as np
import pytest
from scipy.io import loadmat

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PLUGINS = os.environ.get("ZUMKA_OCTAVE_DIR", os.path.join(ROOT, "build", "octave"))


def run_octave(script, inputs):
    """Runs `script` in octave-cli with the toolbox and the plug-ins on the
    path, the arrays of `inputs` read as variables of those names (raw
    doubles and their sizes), and returns the variables it saved into
    the file `out` (save('-mat7-binary', out, ...)) as a dict."""
    with tempfile.TemporaryDirectory() as d:
        lines = [f"addpath('{ROOT}/toolbox', '{PLUGINS}');"]
        for name, a in inputs.items():
            a = np.asarray(a, dtype=np.float64)
            path = os.path.join(d, name + ".f64")
            # column major, as Octave holds it
            a.T.ravel().tofile(path)
            shape = list(a.shape) if a.ndim > 1 else [a.size, 1]
            lines.append(f"fid = fopen('{path}'); {name} = reshape(fread(fid, Inf, 'double'), "
                         f"{shape}); fclose(fid);")
        out = os.path.join(d, "out.mat")
        lines.append(f"out = '{out}';")
        lines.append(script)
        proc = subprocess.run(["octave-cli", "--norc", "--no-history", "-q", "--eval",
                               "\n".join(lines)], capture_output=True, text=True, timeout=900)
        if proc.returncode != 0:
            raise AssertionError("Octave failed:\n" + proc.stdout[-3000:] + proc.stderr[-3000:])
        return loadmat(out, squeeze_me=False, struct_as_record=False)


def same_bits(a, b):
    """Equal as float64 bit patterns (NaN where NaN), shapes included."""
    a = np.ascontiguousarray(np.asarray(a))
    b = np.ascontiguousarray(np.asarray(b))
    if a.shape != b.shape:
        return False
    if np.iscomplexobj(a) or np.iscomplexobj(b):
        a = a.astype(np.complex128)
        b = b.astype(np.complex128)
        return same_bits(a.real, b.real) and same_bits(a.imag, b.imag)
    return np.array_equal(a.astype(np.float64).view(np.uint64), b.astype(np.float64).view(np.uint64))


def record(n, channels=1, seed=0, offset=5.0):
    """A random walk over white noise with an offset, (channels, n): a red
    spectrum whose lowest decades need the prewhitening and the
    detrending."""
    rng = np.random.default_rng(seed)
    walk = np.cumsum(rng.standard_normal((channels, n)), axis=1) * 1e-2
    return walk + rng.standard_normal((channels, n)) + offset


@pytest.fixture(scope="session")
def octave_ok():
    proc = subprocess.run(["octave-cli", "--version"], capture_output=True, text=True)
    assert proc.returncode == 0, "octave-cli is needed by these tests"
    assert os.path.isdir(PLUGINS), f"the Octave plug-ins are not built ({PLUGINS})"
    return True
