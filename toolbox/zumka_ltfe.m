function [H, f, coh, nav, stats] = zumka_ltfe(x, y, fs, varargin)
% ZUMKA_LTFE  Transfer function estimate on a logarithmic frequency axis.
%
%   [H, f, coh, nav] = zumka_ltfe(x, y, fs)
%   [H, f, coh, nav] = zumka_ltfe(x, y, fs, win, Jdes, Kdes, Kmin)
%   [H, f, coh, nav, stats] = zumka_ltfe(..., 'Confidence', 0.9)
%   [...] = zumka_ltfe(..., 'Detrend', d, 'Overlap', ov, 'Threads', n, 'Progress', false)
%   zumka_ltfe(...)       no output: plots |H| on log-log axes above its phase
%
% Example:  x = randn(1e5, 1); y = filter(1, [1 -0.9], x);
%           zumka_ltfe(x, y, 1000, 'Hanning', 200)      % gain and phase plot
%
% Estimates the frequency response from the input x to the output y,
%
%   H = Pxy ./ Pxx
%
% with Pxy = zumka_lcsd(x, y, ...) (x conjugated) and Pxx the density of
% x, on the frequency plan of zumka_lpsd, from one pass of zumka_lcsd_core
% over both signals, quietly.  This is Octave's tfestimate(x, y) (the H1
% estimate): noise added at the output averages out of H, noise at the
% input biases |H| low.  abs(H) is the gain, angle(H) the phase of y
% relative to x.
%
%   x     the input, a real vector (converted to double)
%   y     the output, a real vector of the same length, or a matrix with
%         one output per column and numel(x) rows (then H(:, k) is the
%         response from x to y(:, k))
%   fs    the sampling frequency in Hz, a positive scalar
%   win, Jdes, Kdes, Kmin, 'Detrend', 'TrendFit', 'Prewhiten', 'Overlap', 'Fast',
%   'Threads', 'Progress'
%         as for zumka_lpsd: by default each segment's mean (fitted with
%         the window's weights) is taken out, the segments overlap by the
%         window's recommended overlap, and a red x is prewhitened (the
%         same differences of x and y, which the ratios do not feel);
%         'Detrend', 'none', 'Overlap', 0, 'Fast', false gives the results of before
%         these options, bit for bit; 'Confidence' is the level of stats.ci
%         and stats.phase_ci
%
% Outputs:
%   H     complex, Jdes x 1 (Jdes x size(y, 2) for a matrix y)
%   f     the frequencies in Hz, Jdes x 1
%   coh   the magnitude-squared coherence of x and y beside it (as
%         zumka_lcohere gives it), the size of H
%   nav   the number of segments averaged at each frequency, Jdes x 1,
%         overlapped ones counted: floor((nx - L)/D) + 1 for segments of
%         L samples D = max(1, L*(1 - overlap/100)) apart
%   stats a structure (computed only when asked for) with the fields
%           nav         nav, Jdes x 1
%           dof         the equivalent degrees of freedom of each frequency,
%                       Jdes x 1: zumka_lpsd's stats.dof for the same plan
%                       and options (overlap and detrending counted); the
%                       equivalent number of independent averages is
%                       n = dof / 2
%           ci          the bounds [lower, upper] of the true gain |H| at
%                       the level p: Jdes x 2, Jdes x 2 x C for a matrix y
%                       of C columns
%           phase_ci    the bounds of the true phase in radians, the size
%                       of ci, about angle(H) and not wrapped to -pi..pi
%           detrend, overlap, window, confidence   as in zumka_lpsd
%
% How far to trust H(j): with coherence coh(j) from n(j) = dof(j)/2
% independent averages the true response lies within the distance
%   r = abs(H) .* sqrt(((1 - p) .^ (-1 ./ (n - 1)) - 1) .* (1 - coh) ./ coh)
% of H with probability p (for Gaussian noise at the output; r^2 is
% 2/(2n - 2) times the F quantile F(2, 2n - 2; p), (n - 1)((1-p)^(-1/(n-1)) - 1),
% times (1 - coh)/coh |H|^2).  So
%   |H| in [max(0, abs(H) - r), abs(H) + r]         (stats.ci)
%   phase in angle(H) -+ asin(r ./ abs(H))          (stats.phase_ci)
% the phase interval angle(H) -+ pi where r >= abs(H).  Each is the
% projection of that circle and holds the truth somewhat more often than
% p: 98 to 99 % of records for p = 0.95 (the phase of a flat-top window,
% whose noise at the plan's low bins is not circular, 99.9 %).  One standard deviation of the
% relative error of |H| and of the phase in radians is about
% sqrt((1 - coh) ./ (2 n .* coh)).  Overlapped segments are not
% independent: n is not nav.  Where the coherence is low, or n is small
% (the lowest frequencies), H is uncertain; the intervals take no account
% of the bias of short segments (a response that changes within the
% window's bandwidth), of leakage at the lowest frequencies, or of noise
% at the input (which biases |H| low).
%
% Example:
%   fs = 1000; x = randn(2e5, 1);
%   [b, a] = butter(2, 0.1);                        % octave-signal
%   y = filter(b, a, x) + 0.01 * randn(size(x));
%   [H, f, coh, nav, st] = zumka_ltfe(x, y, fs, 'Hanning', 200);
%   h = freqz(b, a, f, fs);
%   loglog(f, abs(H), f, abs(h), '--', f, st.ci, ':');   % with its 95 % interval
%
% See also ZUMKA_LCOHERE, ZUMKA_LCSD, ZUMKA_LPSD, ZUMKA_LCSD_CORE.

  if nargin < 3
    error('zumka:ltfe:usage', ...
          'zumka_ltfe: usage [H, f, coh, nav] = zumka_ltfe(x, y, fs, win, Jdes, Kdes, Kmin, ''Threads'', n, ''Progress'', tf)');
  end
  [Pxy, Pxx, ~, f, coh, nav, L, used] = lpsd_cross('ltfe', x, y, fs, varargin);
  H = Pxy ./ Pxx;
  if nargout >= 5
    nu = lpsd_plan_dof(L, nav, used);
    [mag, phase] = lpsd_tf_ci(H, coh, nu / 2, used.confidence);
    stats = struct('nav', nav, 'dof', nu, 'ci', mag, 'phase_ci', phase, ...
                   'detrend', used.detrend, 'overlap', used.overlap, ...
                   'window', used.window, 'confidence', used.confidence);
  end
  if nargout == 0
    lpsd_plot('ltfe', f, H);
    clear H f coh nav
  end
end

%!test
%! % A gain of 3 and a first-order filter, against its response.
%! randn('state', 11); x = randn(40000, 1);
%! [H, f, coh, nav] = zumka_ltfe(x, 3 * x, 100, 'Hanning', 20);
%! assert(H, 3 * ones(20, 1), 1e-12);
%! assert(coh, ones(20, 1), 1e-12);
%! assert(size(nav), [20 1]);
%! y = filter(1, [1 -0.5], x);
%! H = zumka_ltfe(x, y, 100, 'Hanning', 20);
%! z = exp(-2i * pi * f / 100);
%! low = f < 5;   % long segments: the bias of the short ones is larger
%! assert(abs(H(low)), abs(1 ./ (1 - 0.5 * z(low))), 0.05);
%!test
%! % nav counts the overlapped segments; without overlap floor(nx ./ L).
%! randn('state', 11); x = randn(40000, 1);
%! [~, ~, ~, nav] = zumka_ltfe(x, 2 * x, 100, 'Hanning', 20);
%! [~, ~, ~, L] = zumka_lpsd_plan(40000, 100, 20, [], [], 50);
%! assert(nav, floor((40000 - L) ./ (L / 2)) + 1);
%! [~, ~, ~, nav] = zumka_ltfe(x, 2 * x, 100, 'Hanning', 20, 'Overlap', 0);
%! [~, ~, ~, L] = zumka_lpsd_plan(40000, 100, 20);
%! assert(nav, floor(40000 ./ L));
%!test
%! % The fifth output: a gain of 0.5 in noise of coherence 0.2, within its
%! % intervals; an exact gain closes them.
%! randn('state', 14); x = randn(20000, 1); y = [0.5 * x + randn(20000, 1), -3 * x];
%! [H, f, coh, nav, st] = zumka_ltfe(x, y, 100, 'Hanning', 20);
%! [~, ~, ~, ~, sp] = zumka_lpsd(x, 100, 'Hanning', 20);
%! assert(st.dof, sp.dof); assert(st.nav, nav); assert(st.confidence, 0.95);
%! assert(size(st.ci), [20 2 2]); assert(size(st.phase_ci), [20 2 2]);
%! [~, ~, ~, ~, s3] = zumka_ltfe(x, y, 100, 'Hanning', 20, 'Confidence', 0.999);
%! mid = nav > 50;
%! assert(all(s3.ci(mid, 1, 1) < 0.5 & 0.5 < s3.ci(mid, 2, 1)));
%! assert(all(s3.phase_ci(mid, 1, 1) < 0 & 0 < s3.phase_ci(mid, 2, 1)));
%! assert(all(s3.ci(:, 1, 1) <= st.ci(:, 1, 1) & st.ci(:, 2, 1) <= s3.ci(:, 2, 1)));
%! assert(st.ci(:, :, 2), 3 * ones(20, 2), 1e-6);
%! assert(abs(st.phase_ci(:, :, 2)), pi * ones(20, 2), 1e-6);
%!error id=zumka:ltfe:usage zumka_ltfe(ones(10, 1))
%!error id=zumka:ltfe:badDetrend zumka_ltfe(ones(100, 1), ones(100, 1), 1, 'Detrend', 'quadratic')
%!error id=zumka:ltfe:badPrewhiten zumka_ltfe(ones(100, 1), ones(100, 1), 1, 'Prewhiten', 'yes')
%!error id=zumka:ltfe:sizeMismatch zumka_ltfe(ones(100, 1), ones(10, 1), 1)
