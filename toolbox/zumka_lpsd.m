function [Pxx, f, P, enbw, stats] = zumka_lpsd(x, fs, varargin)
% ZUMKA_LPSD  Power spectral density on a logarithmic frequency axis.
%
%   [Pxx, f, P, enbw] = zumka_lpsd(x, fs)
%   [Pxx, f, P, enbw] = zumka_lpsd(x, fs, win, Jdes, Kdes, Kmin)
%   [...] = zumka_lpsd(..., 'Threads', n, 'Progress', false)
%
% Plans the frequencies with zumka_lpsd_plan and runs zumka_lpsd_core on
% them (zumka_lcsd_core for a matrix), quietly (the progress lines of the
% plug-ins are not shown).
%
%   x     the data, a real vector (converted to double), or a real matrix
%         with one channel per column: then every column's spectrum comes
%         from one pass over the data, the window and the kernels of each
%         frequency made once for all channels (each column gives exactly
%         the bits it gives alone)
%   fs    the sampling frequency in Hz, a positive scalar
%   win   the window: a structure made by zumka_specwin, a window name
%         ('Hanning', 'HFT248D', 'Kaiser', 'Flattop', ...), or a cell
%         {name, psll} for a 'Kaiser' or 'Flattop' window of that peak
%         sidelobe level.  A bare 'Kaiser' or 'Flattop' takes the level 120
%         as zumka_specwin does.  Default 'Hanning'.  Names are exact
%         (case matters): any other name is an error that names the closest
%         valid names (zumka_check_window).
%   Jdes, Kdes, Kmin   as for zumka_lpsd_plan (defaults 1000, 100, 2); the
%         plan gives every frequency a segment of at least 8 samples (of
%         floor(numel(x)/Kmin) for shorter records) and at least Kmin
%         averages, so a valid call never gives NaN
%
% Options, as name/value pairs after any number of the positional inputs
% (a character argument where a number is expected starts them, so both
% zumka_lpsd(x, fs, 'HFT248D', 'Threads', 1) and
% zumka_lpsd(x, fs, 'Hanning', 300, 'Progress', false) work):
%
%   'Threads'   number of threads: a whole number from 1 to 1024, or 0 for
%               every CPU the process may use.  Default: nproc in Octave,
%               maxNumCompThreads in MATLAB.  Every thread count gives the
%               same result, bit for bit; only the time differs.
%   'Progress'  true (default) shows one console line, updated in place,
%               with the fraction done, the time elapsed and an estimate of
%               the time left, once a run looks like taking more than about
%               two seconds; false never shows it.
%
% Outputs:
%   Pxx   power spectral density in units^2/Hz, Jdes x 1 (Jdes x C for a
%         matrix x of C columns)
%   f     the frequencies in Hz, Jdes x 1
%   P     power spectrum in units^2 (a sine of amplitude A gives A^2/2),
%         the size of Pxx
%   enbw  equivalent noise bandwidth of each frequency in Hz, Jdes x 1
%
% Long runs can be stopped with Ctrl-C: the frequencies are computed in
% consecutive groups of about half a second each, and the interrupt takes
% effect between two groups (the results computed so far are dropped).
% The groups give exactly the result of one call of zumka_lpsd_core.  The
% first run of a session starts with a small group to measure the speed;
% later runs start from the speed the previous one measured.
%
% Errors name this function's arguments (identifiers zumka:lpsd:<what>):
% 'x is empty', 'x has 4 samples; with Kmin = 2 it needs more than 4',
% 'unknown window ''hann''; the closest name is ''Hanning'' ...', and the
% plan's refusals of Jdes, Kdes and Kmin.
%
% P and Pxx are one-sided: every bin is doubled, DC and fs/2 included;
% right for noise, but a tone at DC or fs/2 shows twice its power.
%
% zumka_lpsd_core computes with an integer sampling frequency.  For an fs
% that is not an integer (or is below 1) the core is run with fs = 1 and
% Pxx and enbw are scaled to the true fs; the plan itself does not depend
% on fs except through f.
%
% Examples:
%   fs = 1000; t = (0:99999)' / fs;
%   x = randn(size(t)) + sin(2*pi*50*t);
%   [Pxx, f] = zumka_lpsd(x, fs, 'HFT248D', 300, 'Threads', 4);
%   loglog(f, Pxx);
%
%   X = [x, 0.5 * x + randn(size(t)), randn(size(t))];   % three channels
%   [Pxx, f] = zumka_lpsd(X, fs, 'Hanning', 300);        % Pxx is 300 x 3
%   loglog(f, Pxx);
%
% See also ZUMKA_LCSD, ZUMKA_LTFE, ZUMKA_LCOHERE, ZUMKA_LPSD_PLAN,
% ZUMKA_LPSD_CORE, ZUMKA_LCSD_CORE, ZUMKA_SPECWIN.

  if nargin < 2
    error('zumka:lpsd:usage', ...
          'zumka_lpsd: usage [Pxx, f, P, enbw] = zumka_lpsd(x, fs, win, Jdes, Kdes, Kmin, ''Threads'', n, ''Progress'', tf)');
  end
  [pos, opts] = lpsd_arguments('lpsd', varargin);

  if ~isnumeric(x) || ~isreal(x) || ndims(x) > 2
    error('zumka:lpsd:badX', 'zumka_lpsd: x must be a real vector or a matrix of columns');
  end
  if isvector(x)
    x = double(x(:));
  else
    x = double(x);
  end
  if isempty(x)
    error('zumka:lpsd:emptyX', 'zumka_lpsd: x is empty');
  end

  [S, Sxx, enbw, f, L, nav, used] = lpsd_estimate('lpsd', x, fs, pos, opts);
  [P, Pxx] = lpsd_diagonal(S, Sxx);
  if nargout >= 5
    D = max(1, L * (1 - used.overlap / 100));
    nu = lpsd_window_dof(used.win, L, nav, D);
    [lo, hi] = lpsd_ci(Pxx, nu, used.confidence);
    ci = permute(cat(3, lo, hi), [1 3 2]);   % Jdes x 2 (x C)
    stats = struct('nav', nav, 'dof', nu, 'ci', ci, 'detrend', used.detrend, ...
                   'overlap', used.overlap, 'window', used.window, ...
                   'confidence', used.confidence);
  end
end

%!test
%! % White noise: the density 2 sigma^2 / fs, P and Pxx linked by enbw.
%! randn('state', 7); x = 2 * randn(20000, 1); fs = 100;
%! [Pxx, f, P, enbw] = zumka_lpsd(x, fs, 'Hanning', 50);
%! assert(size(Pxx), [50 1]); assert(size(f), [50 1]);
%! assert(f(end), fs / 2, 1e-9);
%! assert(mean(Pxx) / (2 * 4 / fs), 1, 0.1);
%! assert(P, Pxx .* enbw, -1e-12);
%!test
%! % Columns of a matrix are the channels, each as its own call.
%! randn('state', 8); X = randn(3000, 2);
%! P2 = zumka_lpsd(X, 10, 'HFT90D', 20);
%! assert(P2(:, 2), zumka_lpsd(X(:, 2), 10, 'HFT90D', 20));
%!error id=zumka:lpsd:usage zumka_lpsd(ones(10, 1))
%!error id=zumka:lpsd:badX zumka_lpsd('abc', 1000)
%!error id=zumka:lpsd:emptyX zumka_lpsd(zeros(0, 1), 1000)
%!error id=zumka:lpsd:shortRecord zumka_lpsd(ones(4, 1), 1000)
%!error id=zumka:lpsd:unknownWindow zumka_lpsd(ones(100, 1), 1000, 'hanning')
