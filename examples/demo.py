"""The Python module in a few calls (make demo runs it after the Octave
demo): a record with an offset, a drift, a line and red noise; its
log-frequency spectrum and interval, against scipy's welch; the same
record fed in blocks; and a filter run in two blocks."""

import numpy as np
from scipy import signal

import zumka

fs = 1000.0
n = 10 ** 6
rng = np.random.default_rng(1)
t = np.arange(n) / fs
x = 3 + 1e-3 * t + 0.1 * np.cumsum(rng.standard_normal(n)) / np.sqrt(fs) \
    + rng.standard_normal(n) * 0.01 + 0.05 * np.sin(2 * np.pi * 50 * t)

r = zumka.lpsd(x, fs, "HFT248D", 300, full=True)
fw, Pw = signal.welch(x, fs, nperseg=2 ** 14)
print(f"zumka.lpsd: {r.f.size} frequencies from {r.f[0]:.4f} to {r.f[-1]:.1f} Hz "
      f"(window {r.window}, overlap {r.overlap:g} %, detrend {r.detrend}, "
      f"prewhitening of order {r.prewhiten})")
print("     f (Hz)   zumka Pxx (1/Hz)   95 % interval            welch")
for f0 in (0.01, 0.1, 1.0, 10.0, 100.0, 200.0):
    j = np.argmin(np.abs(r.f - f0))
    k = np.argmin(np.abs(fw - r.f[j]))
    welch = f"{Pw[k]:.3e}" if abs(fw[k] - r.f[j]) < 0.1 * r.f[j] else "(below welch's resolution)"
    print(f"  {r.f[j]:9.4f}   {r.Pxx[j]:.3e}          [{r.ci[j, 0]:.2e}, {r.ci[j, 1]:.2e}]   {welch}")

s = zumka.LpsdStream(fs, n)
for i in range(0, n, 100000):
    s.feed(x[i:i + 100000])
same = np.array_equal(s.result()[1], zumka.lpsd(x, fs, prewhiten=0)[1])
print(f"fed in blocks of 1e5: the bits of the one-call estimate: {same}")

sos = signal.butter(4, 20, fs=fs, output="sos")
y1, z = zumka.sosfilt(sos, x[:n // 2], zi=np.zeros((sos.shape[0], 2, 2)))
y2, _ = zumka.sosfilt(sos, x[n // 2:], zi=z)
whole = zumka.sosfilt(sos, x)
print(f"sosfilt in two blocks equals one call: {np.array_equal(np.r_[y1, y2], whole)}; "
      f"against scipy.signal.sosfilt: {np.max(np.abs(whole - signal.sosfilt(sos, x))):.1e}")
