"""zumka: log-frequency spectral estimates and IIR filters with state.

The estimates of the zumka toolbox for MATLAB and GNU Octave, from the same
C++ libraries, with the same bits: ``f, Pxx = zumka.lpsd(x, fs)`` (and
lcsd, ltfe, lcohere), the window catalogue (``window``), the planner
(``lpsd_plan``), the accumulating estimate (``LpsdStream``), the SOS filters
with state (``sosfilt``, ``sosfiltfilt``) and, in ``zumka.dask``, the
estimates of dask arrays.  Errors are ``ZumkaError`` (a ValueError) whose
text begins with an identifier ``zumka:<function>:<what>``.
"""

from ._zumka import ZumkaError
from ._estimate import Spectrum, lcohere, lcsd, lpsd, lpsd_plan, ltfe, window, window_names
from ._stream import LpsdStream
from ._filters import *  # noqa: F401,F403
from ._filters import __all__ as _filter_names

__all__ = ["ZumkaError", "Spectrum", "lpsd", "lcsd", "ltfe", "lcohere", "lpsd_plan", "window",
           "window_names", "LpsdStream"] + list(_filter_names)
__version__ = "1.0.0"
