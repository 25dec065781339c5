function [Pxx, f, P, enbw, stats] = zumka_lpsd(x, fs, varargin)
% ZUMKA_LPSD  Power spectral density on a logarithmic frequency axis.
%
%   [Pxx, f, P, enbw] = zumka_lpsd(x, fs)
%   [Pxx, f, P, enbw] = zumka_lpsd(x, fs, win, Jdes, Kdes, Kmin)
%   [Pxx, f, P, enbw, stats] = zumka_lpsd(...)
%   [...] = zumka_lpsd(..., 'Detrend', 'linear', 'Overlap', 50, 'Confidence', 0.9)
%   [...] = zumka_lpsd(..., 'TrendFit', 'plain', 'Prewhiten', 'none')   % the estimate of before
%   [...] = zumka_lpsd(..., 'Threads', n, 'Progress', false)
%   [...] = zumka_lpsd(..., 'Units', 'asd', 'Channels', 'rows')
%   zumka_lpsd(x, fs, ...)     no output: plots the amplitude spectral density
%
% Plans the frequencies with zumka_lpsd_plan (with the overlap of the
% segments) and runs zumka_lpsd_core on them (zumka_lcsd_core for a
% matrix) with the options structure of the detrending and the overlap,
% quietly (the progress lines of the plug-ins are not shown).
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
% zumka_lpsd(x, fs, 'Hanning', 300, 'Progress', false) work; names and
% the words 'none', 'mean', 'linear', 'rov' in any letter case):
%
%   'Detrend'   what each segment loses before the window: 'none', 'mean'
%               (default: its mean; also 'constant', scipy's word) or
%               'linear' (its straight line).  An offset or a slow drift
%               then no longer leaks into the lowest frequencies.
%   'TrendFit'  'taper' (default): the mean or line is fitted with the
%               window's weights (the mean sum(w.*x)/sum(w), the line by
%               least squares weighted by w.^2), so that a strong line far
%               from DC, which the window keeps out of those sums, leaves
%               the lowest frequencies alone; 'plain': the plain mean or
%               least-squares line of the samples, as before (a strong
%               line's plain mean lands, windowed, in the lowest bins).
%   'Prewhiten' 'auto' (default), 'none' (0), 1 or 2: differences of that
%               order taken before the estimate where the spectrum is red,
%               coloured back exactly at each frequency (divided by
%               (2 sin(pi f/fs))^(2 order)).  'auto' takes the order from
%               the slope of the first channel's spectrum over the lowest
%               two decades (eight of their frequencies, from the record as
%               it is): none where it falls less steeply than 1/f, 1 down
%               to 1/f^3, 2 below; and uses the differences from the lowest
%               frequency up to where their own spectrum rises four times
%               above its low-frequency level (a red spectrum over white
%               noise), the record as it is above.  A steep spectrum leaks,
%               through the window's main lobe and first sidelobes, into
%               the lowest bins from below them; its differences do not.
%               With 'Detrend', 'none', 'auto' takes none.  The differences
%               are a copy of the record (8 bytes a sample and channel).
%   'Overlap'   the overlap of consecutive segments in percent, from 0 to
%               below 100, or 'rov' (default) for the window's recommended
%               overlap (the field rov of its zumka_specwin structure: 50
%               for Hanning, 84.1 for HFT248D).  The segments of a frequency
%               with segment length L lie D = max(1, L*(1 - overlap/100))
%               samples apart, segment i starting at floor(i*D + 0.5), and
%               a record of nx samples holds K = floor((nx - L)/D) + 1 of
%               them; Kdes and Kmin count these (zumka_lpsd_plan).  A
%               value between 0 and 1 (pwelch's fraction) is taken in
%               percent as given, with a warning zumka:lpsd:overlapPercent.
%   'Confidence' the level p of the interval in stats.ci, 0 < p < 1
%               (default 0.95).
%   'Window', 'Jdes', 'Kdes', 'Kmin'  the positional inputs by name
%               (zumka_lpsd(x, fs, 'Jdes', 300, 'Window', 'HFT248D')), each
%               given once.
%   'Average'   'mean' (default): each frequency averages the
%               periodograms of its segments; 'median': their median,
%               divided by the median's bias for that number of segments
%               (ln 2 for many), so that white noise is estimated without
%               bias and a glitch in a few segments leaves the estimate
%               alone (scipy.signal.welch's average='median').  Its
%               stats.dof is the mean's times the median's efficiency,
%               (ln 2)^2 = 0.48 for many segments (1 for one or two), and
%               stats.ci follows from it.
%   'FrequencyRange' [fmin fmax]: the Jdes frequencies log-spaced from fmin
%               to fmax Hz instead of from fs*Kmin/nx to fs/2 (within
%               those; zumka_lpsd_plan), each with the resolution the
%               plan's rule gives it there.
%   'Frequencies' fq: the estimates at the given frequencies in Hz (a
%               strictly increasing vector within fs*Kmin/nx .. fs/2, in
%               place of Jdes), each with the resolution of the spacing to
%               its neighbours (a single frequency: Kdes averages).
%   The option words of pwelch and scipy.signal.welch ('nfft', 'nperseg',
%   'noverlap', 'fs', 'scaling', ...) are refused with what to give instead
%   (zumka:lpsd:badOption): every frequency has a segment of its own length
%   here, so there is no nfft and no window of samples (a numeric window
%   such as hanning(1024) is refused, zumka:lpsd:badWindow, with the
%   catalogue window it resembles).  A level-designed window given by its
%   bare name and a number, zumka_lpsd(x, fs, 'Kaiser', 150), takes the
%   number for Jdes and says so (a warning zumka:lpsd:windowLevel); its
%   level goes in a cell, {'Kaiser', 150}.
%   'Fast'      true (default): windows and kernels from SLEEF's vector
%               functions, within 1e-10 of the exact spectrum and the same
%               bits on every platform; false: the exact arithmetic of the
%               plug-ins (the platform's sin and cos).  Plug-ins built
%               without SLEEF take the exact path (a warning
%               zumka:lpsd:noFastMode when 'Fast', true was given).
%   'Threads'   number of threads: a whole number from 1 to 1024, or 0 for
%               every CPU the process may use.  Default: nproc in Octave,
%               maxNumCompThreads in MATLAB.  Every thread count gives the
%               same result, bit for bit; only the time differs.
%   'Progress'  true (default) shows the fraction done, the time elapsed
%               and an estimate of the time left, from half a second into
%               a run that looks like taking more than about two seconds:
%               on a terminal one line, rewritten about every half second;
%               elsewhere (a log, a pipe, evalc) plain lines every 5 s.
%               false never shows it.
%
% Outputs:
%   Pxx   power spectral density in units^2/Hz, Jdes x 1 (Jdes x C for a
%         matrix x of C columns)
%   f     the frequencies in Hz, Jdes x 1
%   P     power spectrum in units^2 (a sine of amplitude A gives A^2/2),
%         the size of Pxx
%   enbw  equivalent noise bandwidth of each frequency in Hz, Jdes x 1
%   stats a structure (computed only when asked for) with the fields
%           nav         the number of segments averaged at each frequency,
%                       Jdes x 1
%           dof         the equivalent degrees of freedom of each
%                       frequency, Jdes x 1 (below)
%           ci          the bounds [lower, upper] of Pxx at the level p:
%                       Jdes x 2, Jdes x 2 x C for a matrix x
%           detrend     'none', 'mean' or 'linear'
%           overlap     the overlap used, in percent ('rov' resolved)
%           window      the window's name
%           confidence  the level p
%           trendfit    'taper' or 'plain'
%           average     'mean' or 'median'
%           prewhiten   the order of the differences taken (0, 1 or 2)
%           tone        the share of a tone's power the detrending keeps at
%                       each frequency (1 without detrending), Jdes x 1
%           toneRemoved true where it keeps less than 90 %, Jdes x 1
%
% Degrees of freedom and interval.  stats.dof is the exact number of
% degrees of freedom, for white Gaussian noise, of the average the cores
% compute at each frequency: the overlap of the segments, one degree of
% freedom a segment at fs/2 (and DC), the mirror image of the bin next to
% DC and fs/2 and what the detrending takes from the lowest bins are all
% in it (zumka_lpsd_core's 'dof' form; doc/toolbox.md gives the formula).
% The true density lies in
%   [nu Pxx / q(1 - (1-p)/2), nu Pxx / q((1-p)/2)]
% with probability about p, q the quantiles of the chi-squared
% distribution of nu degrees of freedom: measured 0.93-0.97 in every band
% on white noise, at least 0.94 on red noise with the default
% prewhitening.  The interval describes the scatter, not a bias: leakage
% of a spectrum steeper than the prewhitening takes out, lines, glitches
% and non-stationary records are not in it.
%
% Detrending also removes part of the noise in the bins next to DC: Pxx is
% divided by the fraction of white-noise power it keeps at each frequency
% (the cores' g, exact for each frequency's window, bin and fit), so that
% it is unbiased on white noise down to the lowest frequency.  A tone loses
% another share (stats.tone): P is divided by that one where at least half
% of the tone is kept, so that a tone at a planned frequency shows A^2/2
% (averaged over its phase); where more than 10 % is removed (within the
% window's main lobe of DC, wide for flat-top windows) stats.toneRemoved
% says so, and P there is no tone's power.  With 'TrendFit', 'plain' both
% are divided by g, as before.
%
% Changes: the defaults ('mean', the window's overlap, the trend fitted
% with the window's weights, prewhitening of red spectra) change the
% results of existing calls (statistically better, not bit for bit the
% same); 'Detrend', 'none', 'Overlap', 0, 'Fast', false gives the former
% results exactly, and 'TrendFit', 'plain', 'Prewhiten', 'none' the
% estimate of the release before these two.
%
% Long runs can be stopped with Ctrl-C: the whole spectrum is one call of
% zumka_lpsd_core (zumka_lcsd_core for a matrix), which notices the
% interrupt between blocks of work (a tenth of a second is usual) and ends
% with every thread joined; the results computed so far are dropped.  The
% same call draws the progress line ('Progress'): on a terminal one line
% rewritten in place about every half second, elsewhere (a log, a pipe,
% evalc) plain lines every five seconds, from half a second into a run
% that looks like taking two or more.
%
% Errors name this function's arguments (identifiers zumka:lpsd:<what>):
% 'x is empty', 'x has 4 samples; with Kmin = 2 it needs more than 4',
% 'unknown window ''hann''; the closest name is ''Hanning'' ...', the
% plan's refusals of Jdes, Kdes and Kmin, and the options' refusals
% (badDetrend, badTrendFit, badPrewhiten, badOverlap, badConfidence,
% badThreads, badProgress,
% badFast, badOption).  A failed allocation ends with zumka:lpsd:outOfMemory, the
% memory the run needs (the channels, about 1.8 MB per thread, and the
% results) and what would make it smaller ('Threads', a shorter record,
% fewer frequencies).
%
% P and Pxx are one-sided: every bin is doubled, DC and fs/2 included;
% right for noise, but a tone at DC or fs/2 shows twice its power.
%
% zumka_lpsd_core computes with an integer sampling frequency.  For an fs
% that is not an integer (or is below 1) the core is run with fs = 1 and
% Pxx and enbw are scaled to the true fs; the plan itself does not depend
% on fs except through f.
%
% Called without an output it draws, as pwelch does, on log-log axes in
% the current axes: the amplitude spectral density sqrt(Pxx) ('Units',
% 'psd': Pxx; 'db': 10 log10(Pxx) on a logarithmic frequency axis) against
% the frequency in Hz, one line per channel, and for one channel its
% confidence interval as dashed lines; nothing is returned.  'Units',
% 'asd' returns amplitudes: sqrt of Pxx, P and stats.ci; 'db' their
% decibels, 10 log10 of each (re 1 unit^2/Hz and 1 unit^2).
% 'Channels': 'auto' (default) refuses a matrix with more columns than rows
% (zumka:lpsd:channelsInRows: its channels are almost surely its rows),
% 'rows' transposes it, 'columns' takes it as it is.  Data with NaN or Inf
% are refused, naming the first such sample (zumka:lpsd:badData).
%
% Examples:
%   zumka_lpsd(randn(1e5, 1), 1000, 'HFT248D', 300)     % plots the ASD
%
%   fs = 1000; t = (0:99999)' / fs;
%   x = randn(size(t)) + sin(2*pi*50*t);
%   [Pxx, f] = zumka_lpsd(x, fs, 'HFT248D', 300, 'Threads', 4);
%   loglog(f, Pxx);
%
%   [Pxx, f, ~, ~, stats] = zumka_lpsd(x, fs, 'Hanning', 300, 'Detrend', 'linear');
%   loglog(f, Pxx, f, stats.ci, ':');                    % with its 95 % interval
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
  name = 'x';
  if ~isvector(x) && ~isempty(x)
    name = 'X';
  end
  x = lpsd_data('lpsd', name, x, opts.channels);

  % Each channel's own spectrum only: the core makes C products a segment,
  % not C^2.
  C = size(x, 2);
  [P, Pxx, enbw, f, L, nav, used] = lpsd_estimate('lpsd', x, fs, pos, opts, [(1:C)', (1:C)']);
  if nargout >= 5 || nargout == 0
    % The cores' segment step and detrending, the exact figure of each
    % frequency for white noise (DC and fs/2, the detrending included).
    nu = lpsd_plan_dof(L, nav, used);
    [lo, hi] = lpsd_ci(Pxx, nu, used.confidence);
    ci = permute(cat(3, lo, hi), [1 3 2]);   % Jdes x 2 (x C)
    stats = struct('nav', nav, 'dof', nu, 'ci', ci, 'detrend', used.detrend, ...
                   'overlap', used.overlap, 'window', used.window, ...
                   'confidence', used.confidence, 'trendfit', used.trendfit, ...
                   'average', used.average, 'prewhiten', used.prewhiten, 'tone', used.tone, ...
                   'toneRemoved', used.tone < 0.9);
  end
  if nargout == 0
    % Drawn as pwelch draws, on log-log axes: the amplitude spectral
    % density unless 'Units', 'psd' was given.
    units = 'asd';
    if any(strcmpi(varargin(cellfun(@ischar, varargin)), 'Units'))
      units = opts.units;
    end
    lpsd_plot('lpsd', f, Pxx, stats, units);
    clear Pxx f P enbw stats
    return;
  end
  if strcmp(opts.units, 'asd')
    % Amplitudes: the square roots of the densities and of the spectrum
    % (a sine of amplitude A then shows A/sqrt(2), its RMS).
    Pxx = sqrt(Pxx);
    P = sqrt(P);
    if nargout >= 5
      stats.ci = sqrt(stats.ci);
    end
  elseif strcmp(opts.units, 'db')
    % Decibels of the densities and of the spectrum (re 1 unit^2/Hz and
    % 1 unit^2).
    Pxx = 10 * log10(Pxx);
    P = 10 * log10(P);
    if nargout >= 5
      stats.ci = 10 * log10(stats.ci);
    end
  end
end

%!test
%! % White noise: the density 2 sigma^2 / fs, P and Pxx linked by enbw.
%! randn('state', 7); x = 2 * randn(20000, 1); fs = 100;
%! [Pxx, f, P, enbw, st] = zumka_lpsd(x, fs, 'Hanning', 50);
%! assert(size(Pxx), [50 1]); assert(size(f), [50 1]);
%! assert(f(end), fs / 2, 1e-9);
%! assert(mean(Pxx) / (2 * 4 / fs), 1, 0.1);
%! % away from DC, where the trend keeps noise and tones whole, P = Pxx enbw
%! k = abs(st.tone - 1) < 1e-4;
%! assert(nnz(k) > 25); assert(P(k), Pxx(k) .* enbw(k), -2e-4);
%!test
%! % Columns of a matrix are the channels, each as its own call.
%! randn('state', 8); X = randn(3000, 2);
%! P2 = zumka_lpsd(X, 10, 'HFT90D', 20);
%! assert(P2(:, 2), zumka_lpsd(X(:, 2), 10, 'HFT90D', 20));
%!test
%! % The fifth output: counts of overlapped segments, 2 nav > dof > nav
%! % inside the band (half of that at fs/2, where each segment gives one
%! % degree of freedom), an interval around Pxx; without overlap dof = 2 nav
%! % inside the band, nav at fs/2.
%! randn('state', 9); x = randn(20000, 1) + 5;
%! [Pxx, f, P, enbw, st] = zumka_lpsd(x, 100, 'Hanning', 40, 'Detrend', 'linear');
%! assert(st.overlap, 50); assert(st.detrend, 'linear'); assert(st.window, 'Hanning');
%! assert(size(st.ci), [40 2]);
%! % (the line fitted at the lowest bins takes degrees of freedom there)
%! assert(all(st.dof(3:end-1) >= 0.95 * st.nav(3:end-1)) && all(st.dof < 2 * st.nav));
%! assert(st.dof(end) > st.nav(end) / 2 && st.dof(end) < st.nav(end));
%! assert(all(st.ci(:, 1) < Pxx & Pxx < st.ci(:, 2)));
%! assert(median(Pxx) / (2 / 100), 1, 0.1);   % the offset of 5 is gone
%! [~, ~, ~, ~, s0] = zumka_lpsd(x, 100, 'Hanning', 40, 'Overlap', 0);
%! % 2 nav from a few bins above the lowest one (within its window's main
%! % lobe of DC, removing the mean costs degrees of freedom)
%! assert(s0.dof(18:end-4), 2 * s0.nav(18:end-4), -1e-3);
%! assert(all(s0.dof(1:12) < 2 * s0.nav(1:12)) && all(s0.dof(1:12) > 1.5 * s0.nav(1:12)));
%! assert(s0.dof(end), s0.nav(end), -1e-12);
%!error id=zumka:lpsd:usage zumka_lpsd(ones(10, 1))
%!error id=zumka:lpsd:badDetrend zumka_lpsd(ones(100, 1), 1000, 'Detrend', 'cubic')
%!error id=zumka:lpsd:badTrendFit zumka_lpsd(ones(100, 1), 1000, 'TrendFit', 'weighted')
%!error id=zumka:lpsd:badPrewhiten zumka_lpsd(ones(100, 1), 1000, 'Prewhiten', 3)
%!error id=zumka:lpsd:badOverlap zumka_lpsd(ones(100, 1), 1000, 'Overlap', 100)
%!error id=zumka:lpsd:badConfidence zumka_lpsd(ones(100, 1), 1000, 'Confidence', 95)
%!error id=zumka:lpsd:badFast zumka_lpsd(ones(100, 1), 1000, 'Fast', 2)
%!error id=zumka:lpsd:badX zumka_lpsd('abc', 1000)
%!error id=zumka:lpsd:emptyX zumka_lpsd(zeros(0, 1), 1000)
%!error id=zumka:lpsd:shortRecord zumka_lpsd(ones(4, 1), 1000)
%!error id=zumka:lpsd:unknownWindow zumka_lpsd(ones(100, 1), 1000, 'hanning')
