function [P, f, t, stats] = zumka_lspecgram(x, fs, span, varargin)
% ZUMKA_LSPECGRAM  Log-frequency spectrogram: the spectral density of
% consecutive spans of a record on one logarithmic frequency axis.
%
%   [P, f, t] = zumka_lspecgram(x, fs, span)
%   [P, f, t] = zumka_lspecgram(x, fs, span, win, Jdes, Kdes, Kmin)
%   [P, f, t, stats] = zumka_lspecgram(..., 'SpanOverlap', pct, name, value, ...)
%   zumka_lspecgram(...)       no output: draws the spectrogram
%
% Example:
%   fs = 1000; t = (0:600 * fs - 1)' / fs;
%   x = randn(size(t)) + sin(2 * pi * (10 + t / 10) .* t);   % a chirp
%   zumka_lspecgram(x, fs, 60, 'Hanning', 200)              % 60 s spans
%
% x is a real vector, fs the sampling frequency in Hz, span the length of
% each span in seconds (at least 4 samples). The spans are round(span*fs)
% samples long, consecutive, and overlap by 'SpanOverlap' percent
% (default 0, below 100); samples after the last whole span are left out.
% Every span has the plan of zumka_lpsd for its length, so f is one
% logarithmic axis for all of them. The spans are the columns of one call
% of the spectrum core, every span in the same pass, with the options of
% zumka_lpsd (detrending, overlap of the segments, fast mode, threads;
% 'Units' as there: 'psd' by default here, 'asd' or 'db').
%
%   P      the densities, Jdes x nspans (column k the span starting at
%          sample (k-1)*step + 1, step = round(span*fs*(1 - pct/100)))
%   f      the frequencies in Hz, Jdes x 1
%   t      the centre of each span in seconds, 1 x nspans
%   stats  nav and dof of each frequency (the same for every span), the
%          span and step in samples, and the options as zumka_lpsd's
%          stats gives them
%
% Drawn without outputs: the density in dB as an image over time and a
% logarithmic frequency axis.
%
% Errors: zumka:lspecgram:badX, badFs, badSpan (not a positive scalar, or
% fewer than 4 samples, or longer than the record), badSpanOverlap, and
% those of zumka_lpsd under zumka:lspecgram:<what>.
%
% See also zumka_lpsd, zumka_lpsd_open.
  if nargin < 3
    error('zumka:lspecgram:usage', ...
          'zumka_lspecgram: usage [P, f, t] = zumka_lspecgram(x, fs, span, win, Jdes, Kdes, Kmin, ...)');
  end
  if ~isnumeric(x) || ~isreal(x) || ~isvector(x) || isempty(x)
    error('zumka:lspecgram:badX', 'zumka_lspecgram: x must be a non-empty real vector');
  end
  if ~isnumeric(fs) || ~isreal(fs) || ~isscalar(fs) || ~isfinite(fs) || ~(fs > 0)
    error('zumka:lspecgram:badFs', 'zumka_lspecgram: fs must be a positive finite scalar');
  end
  if ~isnumeric(span) || ~isreal(span) || ~isscalar(span) || ~isfinite(span) || ~(span > 0)
    error('zumka:lspecgram:badSpan', 'zumka_lspecgram: span must be a positive number of seconds');
  end
  n = round(double(span) * double(fs));
  x = double(x(:));
  if n < 4 || n > numel(x)
    error('zumka:lspecgram:badSpan', ...
          'zumka_lspecgram: span = %g s is %d samples; it must be from 4 samples to the record''s %d', ...
          span, n, numel(x));
  end
  % the spectrogram's own option; the rest are zumka_lpsd's
  pct = 0; args = {}; k = 1;
  while k <= numel(varargin)
    if ischar(varargin{k}) && strcmpi(varargin{k}, 'SpanOverlap') && k < numel(varargin)
      pct = varargin{k + 1};
      if ~isnumeric(pct) || ~isscalar(pct) || ~isreal(pct) || ~(pct >= 0 && pct < 100)
        error('zumka:lspecgram:badSpanOverlap', ...
              'zumka_lspecgram: ''SpanOverlap'' must be a percentage from 0 to below 100');
      end
      k = k + 2;
    else
      args{end + 1} = varargin{k}; %#ok<AGROW>
      k = k + 1;
    end
  end
  step = max(1, round(n * (1 - double(pct) / 100)));
  starts = 0:step:numel(x) - n;
  % the spans side by side: one call, every span a channel
  X = x(bsxfun(@plus, (1:n)', starts));
  units = 'psd';
  named = find(cellfun(@ischar, args));
  for k = named
    if strcmpi(args{k}, 'Units') && k < numel(args), units = args{k + 1}; end
  end
  if ~any(strcmpi(args(named), 'Units'))
    args = [args, {'Units', 'psd'}];
  end
  if ~any(strcmpi(args(named), 'Progress'))
    args = [args, {'Progress', false}];
  end
  try
    [P, f, ~, ~, st] = zumka_lpsd(X, fs, args{:});
  catch err
    error(regexprep(err.identifier, '^zumka:lpsd:', 'zumka:lspecgram:'), '%s', ...
          regexprep(err.message, '^zumka_lpsd: ', 'zumka_lspecgram: '));
  end
  t = (starts + n / 2) / fs;
  stats = struct('nav', st.nav, 'dof', st.dof, 'span', n, 'step', step, ...
                 'detrend', st.detrend, 'overlap', st.overlap, 'window', st.window, ...
                 'units', lower(units));
  if nargout == 0
    D = P;
    if strcmpi(units, 'psd'), D = 10 * log10(P); end
    if strcmpi(units, 'asd'), D = 20 * log10(P); end
    surf(t, f, D, 'EdgeColor', 'none');
    view(2);
    set(gca, 'YScale', 'log');
    axis tight;
    xlabel('Time (s)');
    ylabel('Frequency (Hz)');
    title(sprintf('zumka\\_lspecgram: %s, spans of %g s', st.window, n / fs));
    h = colorbar;
    units_label = struct('psd', 'PSD (dB re 1/Hz)', 'asd', 'ASD (dB re 1/sqrt(Hz))', 'db', 'PSD (dB re 1/Hz)');
    ylabel(h, units_label.(lower(units)));
    clear P f t stats
  end
end

%!test
%! % Each span's column is zumka_lpsd of that span, bit for bit.
%! randn('state', 6); x = randn(10000, 1); fs = 100;
%! [P, f, t, st] = zumka_lspecgram(x, fs, 20, 'Hanning', 30, 'SpanOverlap', 50);
%! assert(size(P), [30 9]); assert(t(1), 10); assert(st.step, 1000);
%! assert(isequal(P(:, 3), zumka_lpsd(x(2001:4000), fs, 'Hanning', 30, 'Units', 'psd', 'Progress', false)));
%!error id=zumka:lspecgram:badSpan zumka_lspecgram(randn(100, 1), 10, 20)
%!error id=zumka:lspecgram:badSpanOverlap zumka_lspecgram(randn(1000, 1), 10, 20, 'SpanOverlap', 100)
