function varargout = zumka_lpsd_core(varargin)
% ZUMKA_LPSD_CORE  Spectra on a free frequency axis: one windowed DFT bin per frequency (plug-in).
%
%   [P, Pxx, enbw] = zumka_lpsd_core(x, fs, f, r, m, L, win)
%   [P, Pxx, enbw] = zumka_lpsd_core(x, fs, f, r, m, L, win, nthreads)
%   [P, Pxx, enbw, nav] = zumka_lpsd_core(x, fs, f, r, m, L, win, nthreads, opts)
%   [P, Pxx, enbw, nav, g] = zumka_lpsd_core(x, fs, f, r, m, L, win, nthreads, opts)
%   has_fast = zumka_lpsd_core('fast')
%   [f, r, m, L] = zumka_lpsd_core('plan', nx, fs, Jdes, Kdes, Kmin, overlap)
%   nu = zumka_lpsd_core('dof', win, L, K, D, m, detrend)
%   nu = zumka_lpsd_core('dof', win, L, K, D)
%   [lo, hi] = zumka_lpsd_core('interval', P, nu, p)
%   c = zumka_lpsd_core('constants')
%
%   For every frequency j of a plan it synthesises the window at length
%   nfft = floor(L(j) + 0.5), cuts x into floor(numel(x)/nfft) consecutive
%   segments without overlap (the remainder is unused), evaluates the
%   windowed DFT at bin m(j) (phase step 2*pi*m(j)/L(j)) on each segment and
%   averages |X|^2 over the segments.  With overlap ov (opts) the segments
%   lie D = max(1, nfft*(1-ov)) samples apart, segment i starting at sample
%   floor(i*D + 0.5) (from 0), and there are K = floor((numel(x)-nfft)/D) + 1.
%
%   x         the data, a real double array
%   fs        the sampling frequency in Hz, truncated toward zero to an
%             integer of at least 1
%   f, r      frequencies and resolutions of the plan; only numel(f), the
%             number of frequencies, is used
%   m, L      bin position and segment length of each frequency (may be
%             fractional); zumka_lpsd_plan makes f, r, m and L
%   win       a window structure from zumka_specwin: its name and psll
%             (truncated toward zero) are read.  'Kaiser' designs a Kaiser
%             window for psll, a catalogue name gives that window, 'Flattop'
%             and any other name the flat-top window chosen for psll.
%   nthreads  threads to use (default 1; 0 for every available CPU); every
%             count gives the same result, bit for bit
%   opts      options, a structure with the fields (each optional)
%               detrend  0 none (default), 1 each segment's mean or 2 its
%                        least-squares straight line taken out of its
%                        samples before the window
%               overlap  of consecutive segments, 0 <= overlap < 1
%                        (default 0)
%               fast     true for the fast mode (windows and kernels from
%                        SLEEF's deterministic functions, within about
%                        1e-12 of the exact path; default false)
%               quiet, progress, progress_to  no console lines; a progress
%                        line with that label, and where it goes
%             the defaults give the 8-input call's result, bit for bit
%
%   Outputs, numel(f) x 1 columns:
%     P     power spectrum, 2*mean|X|^2/ws^2 (a sine of amplitude A gives
%           A^2/2; the DC and Nyquist bins are doubled like every other
%           bin, which is right for noise and twice a tone's power there)
%     Pxx   power spectral density, 2*mean|X|^2/fs/ws2
%     enbw  equivalent noise bandwidth in Hz, fs*ws2/ws^2
%     nav   (with opts) the number of segments averaged, K
%     g     (with opts) the fraction of white-noise power the detrending
%           keeps at each frequency (1 without detrending); divide P, Pxx
%           by g for estimates that are unbiased on white noise (P and Pxx
%           themselves are the plain detrended estimates)
%
%   Queries: 'fast' gives 1 when the plug-in has the fast mode (opts.fast).
%   'plan' makes the plan of zumka_lpsd_plan, bit for bit ([] or absent
%   inputs take its defaults); 'dof' gives the equivalent degrees of
%   freedom of K segments of length L, D samples apart, with the cores'
%   window for the structure win (or of window samples: 'dof', w, K, D):
%   Welch's figure from the window alone; with the bins m and the
%   detrending (0 none, 1 mean, 2 linear) the exact figure for white noise
%   of the cores' estimate (kernels, detrending, DC and fs/2 counted), the
%   one zumka_lpsd's stats.dof gives;
%   'interval' the confidence interval [lo, hi] of estimates P with nu
%   degrees of freedom at level p (default 0.95); 'constants' the library's
%   sizes.  zumka_lcsd_core answers the same queries.
%
%   The plug-in prints "*** " progress lines; zumka_lpsd plans, calls it
%   quietly and checks the window name.  Wrong counts of inputs or outputs
%   print the usage text and end with "### incorrect usage".
%
%   Example:
%     x = randn(1e5, 1); fs = 1000;
%     [f, r, m, L] = zumka_lpsd_plan(numel(x), fs, 200);
%     win = zumka_specwin('Kaiser', 1, 150);
%     [P, Pxx, enbw] = zumka_lpsd_core(x, fs, f, r, m, L, win);
%     loglog(f, Pxx);
%
%   See also ZUMKA_LPSD, ZUMKA_LPSD_PLAN, ZUMKA_SPECWIN.

% This file documents the plug-in of the same name, which the build places
% beside it; in the same folder the plug-in is the one that runs.
  error('zumka:lpsd_core:notBuilt', ...
        'zumka_lpsd_core: the plug-in zumka_lpsd_core is not built in this folder; run zumka_build');
end
