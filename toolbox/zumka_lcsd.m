function [Pxy, f] = zumka_lcsd(x, y, fs, varargin)
% ZUMKA_LCSD  Cross-spectral density on a logarithmic frequency axis.
%
%   [Pxy, f] = zumka_lcsd(x, y, fs)
%   [Pxy, f] = zumka_lcsd(x, y, fs, win, Jdes, Kdes, Kmin)
%   [...] = zumka_lcsd(..., 'Detrend', d, 'Overlap', ov, 'Threads', n, 'Progress', false)
%   [S, f] = zumka_lcsd(X, fs, ...)     every pair of the columns of X: nf x C x C
%   zumka_lcsd(...)                     no output: plots |Pxy| on log-log axes
%
% Example:  X = randn(1e5, 4);  S = zumka_lcsd(X, 1000, 'Hanning', 200);  % 200 x 4 x 4
%           zumka_lcsd(X(:, 1), X(:, 2:4), 1000)                           % a plot
%
% 'Channels', 'auto' (default) refuses a matrix with more columns than rows
% (zumka:lcsd:channelsInRows); 'rows' transposes it, 'columns' takes it.
% Data with NaN or Inf are refused (zumka:lcsd:badData).
%
% The cross-spectral density of x and y on the frequency plan of
% zumka_lpsd (zumka_lpsd_plan), from one pass of zumka_lcsd_core over both
% signals, quietly.  For each frequency f(j) both signals are cut into the
% same segments of L(j) samples (overlapped and detrended as the options
% 'Overlap' and 'Detrend' say; by default each segment's mean is taken out
% and the segments overlap by the window's recommended overlap), each
% segment is windowed and transformed at that one frequency, and
%
%   Pxy(j) = 2 * mean over the segments of conj(X) .* Y / (fs * sum(w.^2))
%
% in units^2/Hz: one-sided (the factor 2), x conjugated, as
% scipy.signal.csd(x, y) and Octave's cpsd(x, y) define it.  The phase of
% Pxy is the phase of y relative to x: positive where y leads x.
% Pxy of x with itself is real and equals zumka_lpsd's Pxx to rounding
% (re*re + im*im summed, where Pxx squares the magnitude).
%
%   x     a real vector (converted to double)
%   y     a real vector of the same length, or a matrix with one channel
%         per column and numel(x) rows: then Pxy(:, k) is the cross
%         density of x and y(:, k), all from the same pass
%   fs    the sampling frequency in Hz, a positive scalar
%   win, Jdes, Kdes, Kmin, 'Detrend', 'TrendFit', 'Prewhiten', 'Overlap', 'Fast',
%   'Threads', 'Progress'
%         as for zumka_lpsd ('Confidence' is accepted and checked; it
%         serves the intervals of zumka_lpsd, zumka_ltfe and
%         zumka_lcohere).  The prewhitening's order is that of x (the
%         first channel), the same for every pair.  With 'Detrend', 'none',
%         'Overlap', 0, 'Fast', false the result is bit for bit that of the calls before
%         these options.
%
% Outputs:
%   Pxy   complex, Jdes x 1 (Jdes x size(y, 2) for a matrix y)
%   f     the frequencies in Hz, Jdes x 1
%
% Example:
%   fs = 1000; x = randn(1e5, 1);
%   y = filter(1, [1 -0.9], x);                      % y follows x
%   [Pxy, f] = zumka_lcsd(x, y, fs, 'Hanning', 200);
%   semilogx(f, angle(Pxy) * 180 / pi);              % phase of y after x
%
% See also ZUMKA_LTFE, ZUMKA_LCOHERE, ZUMKA_LPSD, ZUMKA_LCSD_CORE.

  if nargin >= 2 && isnumeric(y) && isscalar(y) && numel(x) > 1
    % zumka_lcsd(X, fs, ...): every pair of the columns of X.
    args = varargin;
    if nargin >= 3
      args = [{fs}, varargin];
    end
    [pos, opts] = lpsd_arguments('lcsd', args);
    if ~isnumeric(x) || ~isreal(x) || ndims(x) > 2
      error('zumka:lcsd:badX', 'zumka_lcsd: X must be a real vector or a matrix of columns');
    end
    X = lpsd_data('lcsd', 'X', x, opts.channels);
    [~, Pxy, ~, f] = lpsd_estimate('lcsd', X, y, pos, opts);
  else
    if nargin < 3
      error('zumka:lcsd:usage', ...
            'zumka_lcsd: usage [Pxy, f] = zumka_lcsd(x, y, fs, win, Jdes, Kdes, Kmin, ''Threads'', n, ''Progress'', tf) or zumka_lcsd(X, fs, ...)');
    end
    [Pxy, ~, ~, f] = lpsd_cross('lcsd', x, y, fs, varargin);
  end
  if nargout == 0
    lpsd_plot('lcsd', f, Pxy);
    clear Pxy f
  end
end

%!test
%! % The cross density of x with itself is its power density.
%! randn('state', 9); x = randn(4000, 1);
%! [Pxy, f] = zumka_lcsd(x, x, 100, 'Hanning', 20);
%! [Pxx, fx] = zumka_lpsd(x, 100, 'Hanning', 20);
%! assert(f, fx);
%! assert(real(Pxy), Pxx, -1e-12);
%! assert(imag(Pxy), zeros(20, 1), 1e-15 * max(Pxx));
%!test
%! % y is x delayed by one sample: the phase of conj(X) Y is -2 pi f, the
%! % level that of x; swapping x and y conjugates.
%! randn('state', 10); x = randn(8001, 1); y = x(1:end-1); x = x(2:end);
%! [Pxy, f] = zumka_lcsd(x, y, 1, 'Hanning', 20);
%! low = f < 0.05;   % long segments: the one-sample shift is negligible
%! ratio = Pxy ./ zumka_lpsd(x, 1, 'Hanning', 20);
%! assert(abs(ratio(low)), ones(nnz(low), 1), 0.05);
%! assert(angle(ratio(low)), -2 * pi * f(low), 0.05);
%! assert(zumka_lcsd(y, x, 1, 'Hanning', 20), conj(Pxy));
%!test
%! % Options pass on: detrended and overlapped, still Pxx of x with itself.
%! randn('state', 9); x = randn(4000, 1) + 3;
%! Pxy = zumka_lcsd(x, x, 100, 'Hanning', 20, 'Detrend', 'linear', 'Overlap', 75);
%! assert(real(Pxy), zumka_lpsd(x, 100, 'Hanning', 20, 'Detrend', 'linear', 'Overlap', 75), -1e-12);
%!error id=zumka:lcsd:usage zumka_lcsd(ones(10, 1), ones(10, 1))
%!error id=zumka:lcsd:badOverlap zumka_lcsd(ones(100, 1), ones(100, 1), 1, 'Overlap', -5)
%!error id=zumka:lcsd:sizeMismatch zumka_lcsd(ones(100, 1), ones(10, 1), 1)
%!error id=zumka:lcsd:unknownWindow zumka_lcsd(ones(100, 1), ones(100, 1), 1, 'Hann')
