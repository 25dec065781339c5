function [H, f, coh, nav] = zumka_ltfe(x, y, fs, varargin)
% ZUMKA_LTFE  Transfer function estimate on a logarithmic frequency axis.
%
%   [H, f, coh, nav] = zumka_ltfe(x, y, fs)
%   [H, f, coh, nav] = zumka_ltfe(x, y, fs, win, Jdes, Kdes, Kmin)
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
%   win, Jdes, Kdes, Kmin, 'Detrend', 'Overlap', 'Fast', 'Threads', 'Progress'
%         as for zumka_lpsd: by default each segment's mean is taken out
%         and the segments overlap by the window's recommended overlap;
%         'Detrend', 'none', 'Overlap', 0, 'Fast', false gives the results of before
%         these options, bit for bit ('Confidence' is accepted and checked)
%
% Outputs:
%   H     complex, Jdes x 1 (Jdes x size(y, 2) for a matrix y)
%   f     the frequencies in Hz, Jdes x 1
%   coh   the magnitude-squared coherence of x and y beside it (as
%         zumka_lcohere gives it), the size of H
%   nav   the number of segments averaged at each frequency, Jdes x 1,
%         overlapped ones counted: floor((nx - L)/D) + 1 for segments of
%         L samples D = max(1, L*(1 - overlap/100)) apart
%
% How far to trust H(j): with coherence coh(j) from nav(j) segments, the
% relative error of |H(j)| and the error of its phase in radians are each
% about sqrt((1 - coh(j)) ./ (2 * nav(j) .* coh(j))) (one standard
% deviation).  Overlapped segments are not independent: put the
% equivalent number of averages in place of nav(j), half the degrees of
% freedom that zumka_lpsd's fifth output gives (stats.dof / 2).  Where
% the coherence is low, or nav is small (the lowest frequencies), H is
% uncertain.
%
% Example:
%   fs = 1000; x = randn(2e5, 1);
%   [b, a] = butter(2, 0.1);                        % octave-signal
%   y = filter(b, a, x) + 0.01 * randn(size(x));
%   [H, f, coh] = zumka_ltfe(x, y, fs, 'Hanning', 200);
%   h = freqz(b, a, f, fs);
%   loglog(f, abs(H), f, abs(h), '--');
%
% See also ZUMKA_LCOHERE, ZUMKA_LCSD, ZUMKA_LPSD, ZUMKA_LCSD_CORE.

  if nargin < 3
    error('zumka:ltfe:usage', ...
          'zumka_ltfe: usage [H, f, coh, nav] = zumka_ltfe(x, y, fs, win, Jdes, Kdes, Kmin, ''Threads'', n, ''Progress'', tf)');
  end
  [Pxy, Pxx, ~, f, coh, nav] = lpsd_cross('ltfe', x, y, fs, varargin);
  H = Pxy ./ Pxx;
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
%!error id=zumka:ltfe:usage zumka_ltfe(ones(10, 1))
%!error id=zumka:ltfe:badDetrend zumka_ltfe(ones(100, 1), ones(100, 1), 1, 'Detrend', 'quadratic')
%!error id=zumka:ltfe:sizeMismatch zumka_ltfe(ones(100, 1), ones(10, 1), 1)
