function [coh, f, nav] = zumka_lcohere(x, y, fs, varargin)
% ZUMKA_LCOHERE  Magnitude-squared coherence on a logarithmic frequency axis.
%
%   [coh, f, nav] = zumka_lcohere(x, y, fs)
%   [coh, f, nav] = zumka_lcohere(x, y, fs, win, Jdes, Kdes, Kmin)
%   [...] = zumka_lcohere(..., 'Detrend', d, 'Overlap', ov, 'Threads', n, 'Progress', false)
%   zumka_lcohere(...)    no output: plots the coherence (0 to 1) on a log frequency axis
%
% Example:  x = randn(1e5, 1); y = x + randn(1e5, 1);
%           zumka_lcohere(x, y, 1000, 'Hanning', 200)   % about 0.5 everywhere
%
%   coh = abs(Pxy) .^ 2 ./ (Pxx .* Pyy)
%
% with the cross density Pxy and the two densities Pxx and Pyy of x and y
% on the frequency plan of zumka_lpsd, all from one pass of
% zumka_lcsd_core, quietly (scipy.signal.coherence, Octave's mscohere).
%
% coh(j) lies in 0..1: the share of y's power at f(j) that a linear,
% time-invariant system driven by x explains.  With y = h * x + n and
% noise n independent of x, coh = S ./ (S + N) for the powers S of h * x
% and N of n at that frequency.  It is an average over nav(j) segments:
% from a single segment (nav = 1) it is 1 whatever the signals, and for
% unrelated signals it is about 1 ./ nav(j), not 0 (with overlapped
% segments, which are not independent, somewhat more).  Trust it where nav
% is large; the lowest frequencies of a plan have the fewest segments
% (Kmin).
%
%   x     a real vector (converted to double)
%   y     a real vector of the same length, or a matrix with one channel
%         per column and numel(x) rows (then coh(:, k) is that of x and
%         y(:, k))
%   fs    the sampling frequency in Hz, a positive scalar
%   win, Jdes, Kdes, Kmin, 'Detrend', 'Overlap', 'Fast', 'Threads', 'Progress'
%         as for zumka_lpsd: by default each segment's mean is taken out
%         and the segments overlap by the window's recommended overlap;
%         'Detrend', 'none', 'Overlap', 0, 'Fast', false gives the results of before
%         these options, bit for bit ('Confidence' is accepted and checked)
%
% Outputs:
%   coh   real, Jdes x 1 (Jdes x size(y, 2) for a matrix y)
%   f     the frequencies in Hz, Jdes x 1
%   nav   the number of segments averaged at each frequency, Jdes x 1,
%         overlapped ones counted (as zumka_ltfe gives it)
%
% Example:
%   fs = 1000; x = randn(1e5, 1);
%   y = filter(1, [1 -0.9], x) + randn(size(x));
%   [coh, f, nav] = zumka_lcohere(x, y, fs, 'Hanning', 200);
%   semilogx(f, coh);
%
% See also ZUMKA_LTFE, ZUMKA_LCSD, ZUMKA_LPSD, ZUMKA_LCSD_CORE.

  if nargin < 3
    error('zumka:lcohere:usage', ...
          'zumka_lcohere: usage [coh, f, nav] = zumka_lcohere(x, y, fs, win, Jdes, Kdes, Kmin, ''Threads'', n, ''Progress'', tf)');
  end
  [~, ~, ~, f, coh, nav] = lpsd_cross('lcohere', x, y, fs, varargin);
  if nargout == 0
    lpsd_plot('lcohere', f, coh);
    clear coh f nav
  end
end

%!test
%! % Coherence 1 for a filtered copy, near 0 for independent noise.
%! randn('state', 12); x = randn(20000, 1);
%! [coh, f, nav] = zumka_lcohere(x, filter(1, [1 -0.5], x), 100, 'Hanning', 20);
%! assert(coh, ones(20, 1), 0.05);
%! assert(size(f), [20 1]); assert(size(nav), [20 1]);
%! c0 = zumka_lcohere(x, randn(20000, 1), 100, 'Hanning', 20);
%! assert(all(c0 >= 0 & c0 < 0.5));
%!error id=zumka:lcohere:usage zumka_lcohere(ones(10, 1))
%!error id=zumka:lcohere:badConfidence zumka_lcohere(ones(100, 1), ones(100, 1), 1, 'Confidence', 0)
%!error id=zumka:lcohere:unknownWindow zumka_lcohere(ones(100, 1), ones(100, 1), 1, 'Hann')
