function varargout = zumka_lcsd_core(varargin)
% ZUMKA_LCSD_CORE  Spectra and cross-spectra of many channels on a free frequency axis (plug-in).
%
%   [S, Sxx, enbw] = zumka_lcsd_core(X, fs, f, r, m, L, win)
%   [S, Sxx, enbw] = zumka_lcsd_core(X, fs, f, r, m, L, win, nthreads)
%   [S, Sxx, enbw, nav] = zumka_lcsd_core(X, fs, f, r, m, L, win, nthreads, opts)
%   [S, Sxx, enbw, nav, g] = zumka_lcsd_core(X, fs, f, r, m, L, win, nthreads, opts)
%   has_fast = zumka_lcsd_core('fast'), and the 'plan', 'dof', 'interval'
%   and 'constants' queries of zumka_lpsd_core
%
%   The estimator of zumka_lpsd_core on every column of X at once: for
%   every frequency j the window and both kernels are made once, and each
%   channel's single-bin transform X_c of every segment is formed as
%   zumka_lpsd_core forms it.
%
%   X         the data, an nx x C real double matrix, one channel per column
%   fs, f, r, m, L, win, nthreads, opts
%             as for zumka_lpsd_core (zumka_lpsd_plan makes f, r, m and L);
%             every thread count gives the same result, bit for bit; with
%             opts each channel's segments are detrended on their own, the
%             diagonal is zumka_lpsd_core's with the same options, nav
%             is the number of segments averaged per frequency, and g is
%             zumka_lpsd_core's (divide S and Sxx by g for estimates that
%             are unbiased on white noise)
%
%   Outputs:
%     S, Sxx  numel(f) x C x C: power spectrum and power spectral density
%             of every pair of channels, Sxx(j, a, b) =
%             2 * mean over the segments of conj(X_a) .* X_b / (fs * ws2),
%             S with ws^2 in place of fs * ws2.  The diagonal is real and
%             equal, bit for bit, to zumka_lpsd_core's P and Pxx of that
%             column; Sxx(j, b, a) = conj(Sxx(j, a, b)).  Complex for
%             C > 1; numel(f) x 1 and real for C = 1.
%     enbw    equivalent noise bandwidth in Hz, numel(f) x 1
%
%   The plug-in prints "*** " progress lines; zumka_lpsd (with a matrix),
%   zumka_lcsd, zumka_ltfe and zumka_lcohere plan, call it quietly and check
%   the window name.  Wrong counts of inputs or outputs print the usage text
%   and end with "### incorrect usage".
%
%   Example:
%     X = randn(1e5, 3); fs = 1000;
%     [f, r, m, L] = zumka_lpsd_plan(size(X, 1), fs, 200);
%     win = zumka_specwin('Hanning', 1);
%     [S, Sxx, enbw] = zumka_lcsd_core(X, fs, f, r, m, L, win);
%     Pxy = Sxx(:, 1, 2);                    % conj(X_1) .* X_2
%
%   See also ZUMKA_LPSD_CORE, ZUMKA_LCSD, ZUMKA_LTFE, ZUMKA_LCOHERE,
%   ZUMKA_LPSD_PLAN, ZUMKA_SPECWIN.

% This file documents the plug-in of the same name, which the build places
% beside it; in the same folder the plug-in is the one that runs.
  error('zumka:lcsd_core:notBuilt', ...
        'zumka_lcsd_core: the plug-in zumka_lcsd_core is not built in this folder; run zumka_build');
end
