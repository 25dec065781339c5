function [coh, f, nav, stats] = zumka_lcohere(x, y, fs, varargin)
% ZUMKA_LCOHERE  Magnitude-squared coherence on a logarithmic frequency axis.
%
%   [coh, f, nav] = zumka_lcohere(x, y, fs)
%   [coh, f, nav] = zumka_lcohere(x, y, fs, win, Jdes, Kdes, Kmin)
%   [coh, f, nav, stats] = zumka_lcohere(..., 'Confidence', 0.9)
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
% segments, which are not independent, somewhat more: stats.bias gives
% the figure).  Trust it where nav is large; the lowest frequencies of a
% plan have the fewest segments (Kmin).
%
%   x     a real vector (converted to double)
%   y     a real vector of the same length, or a matrix with one channel
%         per column and numel(x) rows (then coh(:, k) is that of x and
%         y(:, k))
%   fs    the sampling frequency in Hz, a positive scalar
%   win, Jdes, Kdes, Kmin, 'Detrend', 'TrendFit', 'Prewhiten', 'Overlap', 'Fast',
%   'Threads', 'Progress'
%         as for zumka_lpsd: by default each segment's mean (fitted with
%         the window's weights) is taken out, the segments overlap by the
%         window's recommended overlap, and a red x is prewhitened (the
%         same differences of x and y, which the ratios do not feel);
%         'Detrend', 'none', 'Overlap', 0, 'Fast', false gives the results of before
%         these options, bit for bit; 'Confidence' is the level of stats.ci
%
% Outputs:
%   coh   real, Jdes x 1 (Jdes x size(y, 2) for a matrix y)
%   f     the frequencies in Hz, Jdes x 1
%   nav   the number of segments averaged at each frequency, Jdes x 1,
%         overlapped ones counted (as zumka_ltfe gives it)
%   stats a structure (computed only when asked for) with the fields
%           nav         nav, Jdes x 1
%           dof         the equivalent degrees of freedom of each frequency,
%                       Jdes x 1: zumka_lpsd's stats.dof for the same plan
%                       and options (overlap and detrending counted); the
%                       equivalent number of independent averages is
%                       n = dof / 2
%           ci          the bounds [lower, upper] of the true coherence at
%                       the level p: Jdes x 2, Jdes x 2 x C for a matrix y
%                       of C columns
%           bias        the expected coherence of unrelated signals, 1 ./ n,
%                       Jdes x 1 (the estimate is then Beta(1, n - 1))
%           unbiased    the estimate with its bias at n averages taken out,
%                       the size of coh (below; NaN where n <= 1)
%           detrend, overlap, window, confidence   as in zumka_lpsd
%
% The interval.  From n independent segments the estimate follows
% Goodman's distribution; z = atanh(sqrt(coh)) is close to normal, of
% mean atanh(sqrt(g)) + 1/(2(n - 1)) about the true coherence g and of
% variance 1/(2(n - 1)).  stats.ci is
%   tanh(z - b -+ q sqrt(b)) .^ 2,   b = 1 ./ (2 (n - 1))
% (ends below 0 in z taken as 0), q the normal quantile of 1 - (1 - p)/2;
% [0, 1] where n <= 1.  On records of independent segments it held the
% true coherence in 94.6 to 97.0 % of them for p = 0.95 (n from 4 to 100,
% g from 0.1 to 0.9); on this function's estimates of white x and
% y = a x + noise in 94.5 to 96.7 % in every band of n from 4 up (Hanning
% and HFT248D, with and without overlap and detrending).  It cannot be
% trusted where n is below about 4 and the coherence is near 0 or 1, at
% the lowest frequencies of a plan (leakage from below them, detrending)
% and at fs/2, whose bin is real.
%
% The bias.  The estimate's mean is about g + (1 - g)^2 / n: 1/n for
% unrelated signals (stats.bias), none at g = 1.  stats.unbiased is the
% g whose mean is coh, (sqrt(n (n - 4 + 4 coh)) - (n - 2)) / 2, and 0 where
% coh <= 1/n: its mean over many records is within 0.01 of the true
% coherence from n = 8 on (g >= 0.3), 0.04 at n = 4, where coh itself is
% 0.14 too high at g = 0.3.  Where the window's main lobe reaches the
% image of the bin at -f (flat-top windows at the plan's bins of 1 to 2,
% the lowest frequencies with detrending, fs/2) the noise of the
% cross-spectrum is not circular and n = dof/2 understates the averages
% the coherence has: unrelated signals then give less than stats.bias
% (HFT248D: about 0.6 of it) and stats.unbiased is somewhat low.
%
% Example:
%   fs = 1000; x = randn(1e5, 1);
%   y = filter(1, [1 -0.9], x) + randn(size(x));
%   [coh, f, nav, st] = zumka_lcohere(x, y, fs, 'Hanning', 200);
%   semilogx(f, coh, f, st.ci, ':', f, st.bias, '--');   % 95 % interval, bias
%
% See also ZUMKA_LTFE, ZUMKA_LCSD, ZUMKA_LPSD, ZUMKA_LCSD_CORE.

  if nargin < 3
    error('zumka:lcohere:usage', ...
          'zumka_lcohere: usage [coh, f, nav] = zumka_lcohere(x, y, fs, win, Jdes, Kdes, Kmin, ''Threads'', n, ''Progress'', tf)');
  end
  [~, ~, ~, f, coh, nav, L, used] = lpsd_cross('lcohere', x, y, fs, varargin);
  if nargout >= 4
    % the interval from the density's degrees of freedom (the spread of
    % the normalising powers), the bias of unrelated signals from the
    % segments' covariance alone (which a trend fitted near DC leaves
    % larger than the density's figure says)
    nu = lpsd_plan_dof(L, nav, used);
    nc = lpsd_plan_dof(L, nav, used, 'cross');
    [lo, hi, bias, unbiased] = lpsd_coherence_ci(coh, nu / 2, used.confidence, nc / 2);
    stats = struct('nav', nav, 'dof', nu, 'ci', permute(cat(3, lo, hi), [1 3 2]), ...
                   'bias', bias, 'unbiased', unbiased, 'detrend', used.detrend, ...
                   'overlap', used.overlap, 'window', used.window, ...
                   'confidence', used.confidence);
  end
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
%!test
%! % The fourth output: zumka_lpsd's degrees of freedom, the bias 1/nb of
%! % the segments' covariance (at most 1/n of n = dof/2, its figure without
%! % the trend of the lowest bins), intervals in 0..1 holding the estimate.
%! randn('state', 13); x = randn(20000, 1); y = [0.5 * x + randn(20000, 1), randn(20000, 1)];
%! [coh, f, nav, st] = zumka_lcohere(x, y, 100, 'Hanning', 20, 'Confidence', 0.9);
%! [~, ~, ~, ~, sp] = zumka_lpsd(x, 100, 'Hanning', 20);
%! assert(st.dof, sp.dof); assert(st.nav, nav); assert(st.confidence, 0.9);
%! assert(size(st.ci), [20 2 2]); assert(size(st.unbiased), [20 2]);
%! assert(all(st.bias <= 2 ./ sp.dof * (1 + 1e-12)) && all(st.bias > 0));
%! assert(st.bias(10:19), 2 ./ sp.dof(10:19), -1e-2);   % about the same away from DC
%! assert(all(all(st.ci(:, 1, :) <= reshape(coh, 20, 1, 2) & reshape(coh, 20, 1, 2) <= st.ci(:, 2, :))));
%! assert(all(st.ci(:) >= 0 & st.ci(:) <= 1));
%! assert(all(st.unbiased(:) <= coh(:)));
%! [~, ~, ~, s3] = zumka_lcohere(x, y, 100, 'Hanning', 20, 'Confidence', 0.999);
%! assert(all(s3.ci(:, 1, :) <= st.ci(:, 1, :) & st.ci(:, 2, :) <= s3.ci(:, 2, :)));
%! mid = nav > 50;   % coherence 0.2 of the first column, 0 of the second
%! assert(all(s3.ci(mid, 1, 1) < 0.2 & 0.2 < s3.ci(mid, 2, 1)));
%! assert(all(s3.ci(mid, 1, 2) == 0) && all(st.unbiased(mid, 2) < 0.02));
%!error id=zumka:lcohere:usage zumka_lcohere(ones(10, 1))
%!error id=zumka:lcohere:badConfidence zumka_lcohere(ones(100, 1), ones(100, 1), 1, 'Confidence', 0)
%!error id=zumka:lcohere:unknownWindow zumka_lcohere(ones(100, 1), ones(100, 1), 1, 'Hann')
