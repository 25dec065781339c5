function [Pxx, f, P, enbw] = zumka_lpsd(x, fs, varargin)
% ZUMKA_LPSD  Power spectral density on a logarithmic frequency axis.
%
%   [Pxx, f, P, enbw] = zumka_lpsd(x, fs)
%   [Pxx, f, P, enbw] = zumka_lpsd(x, fs, win, Jdes, Kdes, Kmin)
%   [...] = zumka_lpsd(..., 'Threads', n, 'Progress', false)
%
% Plans the frequencies with zumka_lpsd_plan and runs zumka_lpsd_core on
% them, quietly (the progress lines of the plug-ins are not shown).
%
%   x     the data, a real vector (converted to double)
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
%   Pxx   power spectral density in units^2/Hz, Jdes x 1
%   f     the frequencies in Hz, Jdes x 1
%   P     power spectrum in units^2 (a sine of amplitude A gives A^2/2)
%   enbw  equivalent noise bandwidth of each frequency in Hz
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
% Example:
%   fs = 1000; t = (0:99999)' / fs;
%   x = randn(size(t)) + sin(2*pi*50*t);
%   [Pxx, f] = zumka_lpsd(x, fs, 'HFT248D', 300, 'Threads', 4);
%   loglog(f, Pxx);
%
% See also ZUMKA_LPSD_PLAN, ZUMKA_LPSD_CORE, ZUMKA_SPECWIN.

  if nargin < 2
    error('zumka:lpsd:usage', ...
          'zumka_lpsd: usage [Pxx, f, P, enbw] = zumka_lpsd(x, fs, win, Jdes, Kdes, Kmin, ''Threads'', n, ''Progress'', tf)');
  end
  [pos, opts] = split_arguments(varargin);
  win = []; Jdes = []; Kdes = []; Kmin = [];
  if numel(pos) >= 1, win = pos{1}; end
  if numel(pos) >= 2, Jdes = pos{2}; end
  if numel(pos) >= 3, Kdes = pos{3}; end
  if numel(pos) >= 4, Kmin = pos{4}; end
  if isempty(win), win = 'Hanning'; end

  if ~isnumeric(x) || ~isreal(x) || ~isvector(x)
    error('zumka:lpsd:badX', 'zumka_lpsd: x must be a real vector');
  end
  x = double(x(:));
  if isempty(x)
    error('zumka:lpsd:emptyX', 'zumka_lpsd: x is empty');
  end
  if ~isnumeric(fs) || ~isreal(fs) || ~isscalar(fs) || ~isfinite(fs) || ~(fs > 0)
    error('zumka:lpsd:badFs', 'zumka_lpsd: fs must be a positive finite scalar');
  end
  fs = double(fs);

  if ischar(win)
    win = window_struct(zumka_check_window(win, 'zumka_lpsd'), []);
  elseif iscell(win)
    if numel(win) ~= 2 || ~ischar(win{1}) || ~isnumeric(win{2}) || ~isscalar(win{2})
      error('zumka:lpsd:badWindow', 'zumka_lpsd: a window cell must be {name, psll}');
    end
    win = window_struct(zumka_check_window(win{1}, 'zumka_lpsd'), double(win{2}));
  elseif ~isstruct(win)
    error('zumka:lpsd:badWindow', ...
          'zumka_lpsd: win must be a window structure, a window name or {name, psll}');
  else
    c = struct2cell(win(:));
    if ~isempty(c) && ischar(c{1})
      zumka_check_window(c{1}, 'zumka_lpsd');   % a hand-made structure's name
    end
  end

  [f, r, m, L] = plan_for(x, fs, Jdes, Kdes, Kmin);

  if fs == fix(fs) && fs >= 1 && fs < 2^31
    fs_core = fs;
  else
    fs_core = 1;
  end
  [P, Pxx, enbw] = run_in_groups(x, fs_core, f, r, m, L, win, opts);
  if fs_core ~= fs
    Pxx = Pxx * (fs_core / fs);
    enbw = enbw * (fs / fs_core);
  end
end

function [pos, opts] = split_arguments(args)
  % Positional inputs up to the first character argument where a number is
  % expected (or, in the window's place, an option name); name/value pairs
  % after it.
  opts = struct('threads', [], 'progress', true);
  names = {'Threads', 'Progress'};
  first = numel(args) + 1;
  for k = 1:numel(args)
    a = args{k};
    if ischar(a) && (k > 1 || any(strcmpi(a, names)))
      first = k;
      break;
    end
  end
  pos = args(1:first-1);
  if numel(pos) > 4
    error('zumka:lpsd:tooManyInputs', ...
          'zumka_lpsd: at most four inputs (win, Jdes, Kdes, Kmin) may follow x and fs before the options');
  end
  rest = args(first:end);
  if mod(numel(rest), 2) ~= 0
    error('zumka:lpsd:badOption', ...
          'zumka_lpsd: options come in name/value pairs (''Threads'', n, ''Progress'', tf)');
  end
  for k = 1:2:numel(rest)
    name = rest{k};
    value = rest{k + 1};
    if ~ischar(name)
      error('zumka:lpsd:badOption', 'zumka_lpsd: option %d is not a name', (k + 1) / 2);
    end
    switch lower(name)
      case 'threads'
        if ~isnumeric(value) || ~isreal(value) || ~isscalar(value) || ~isfinite(value) || ...
           value ~= fix(value) || value < 0 || value > 1024
          error('zumka:lpsd:badThreads', ...
                'zumka_lpsd: ''Threads'' must be a whole number from 1 to 1024, or 0 for every available CPU');
        end
        opts.threads = double(value);
      case 'progress'
        if ~(islogical(value) || isnumeric(value)) || ~isscalar(value) || ~isreal(value) || isnan(value)
          error('zumka:lpsd:badProgress', 'zumka_lpsd: ''Progress'' must be true or false');
        end
        opts.progress = logical(value);
      otherwise
        error('zumka:lpsd:badOption', ...
              'zumka_lpsd: unknown option ''%s'' (the options are ''Threads'' and ''Progress'')', name);
    end
  end
  if isempty(opts.threads)
    opts.threads = default_threads();
  end
end

function n = default_threads()
  if exist('OCTAVE_VERSION', 'builtin') ~= 0
    n = nproc();
  else
    n = maxNumCompThreads();
  end
  n = max(1, min(1024, double(n)));
end

function [P, Pxx, enbw] = run_in_groups(x, fs, f, r, m, L, win, opts)
  % The core over consecutive groups of frequencies, each meant to take
  % about half a second, so that an interrupt is acted upon between two of
  % them.  Every frequency is computed on its own, so the groups give the
  % bits of one call.
  persistent rates     % seconds per unit of cost, last measured, per window and thread count
  if isempty(rates)
    rates = containers.Map();
  end
  nf = numel(f);
  nx = numel(x);
  P = zeros(nf, 1); Pxx = P; enbw = P;
  % Cost of each frequency, in multiply-adds of the segment sums: the
  % window and kernel samples cost about a hundred of those each.
  cost = 100 * L + floor(nx ./ L) .* L;
  total = sum(cost);
  nthreads = opts.threads;
  if nthreads == 0
    nthreads = default_threads();
  end
  target = 0.5;         % seconds per group
  name = '';
  if numel(win) >= 1 && isfield(win, 'name') && ischar(win(1).name)
    name = win(1).name;
  end
  key = sprintf('%s/%d', name, nthreads);
  rate = [];            % seconds per unit of cost
  if isKey(rates, key)
    rate = rates(key);  % as the previous run measured it
  end
  done = 0;             % cost done
  line = '';
  t0 = tic();
  j = 1;
  while j <= nf
    if isempty(rate)
      budget = total / 64;   % a small first group to measure the rate
    else
      budget = target / rate;
    end
    last = j - 1 + max(1, find(cumsum(cost(j:end)) >= budget, 1));
    if isempty(last) || last > nf
      last = nf;
    end
    last = max(last, min(nf, j - 1 + 2 * nthreads));   % keep the threads busy
    idx = j:last;
    tg = tic();
    [Pg, Pxxg, eg] = core_call(x, fs, f(idx), r(idx), m(idx), L(idx), win, opts.threads);
    dt = toc(tg);
    P(idx) = Pg; Pxx(idx) = Pxxg; enbw(idx) = eg;
    c = sum(cost(idx));
    done = done + c;
    if c > 0
      rate = dt / c;
      rates(key) = rate;
    end
    j = last + 1;
    if opts.progress
      elapsed = toc(t0);
      left = elapsed / done * (total - done);
      if ~isempty(line) || elapsed + left > 2
        line = show_progress(line, done / total, elapsed, left);
      end
    end
  end
  if ~isempty(line)
    fprintf('\n');
  end
end

function [P, Pxx, enbw] = core_call(x, fs, f, r, m, L, win, nthreads)
  P = []; Pxx = []; enbw = [];
  evalc('[P, Pxx, enbw] = zumka_lpsd_core(x, fs, f, r, m, L, win, nthreads);');
end

function line = show_progress(previous, fraction, elapsed, left)
  % One line, rewritten in place with backspaces (which both Octave's
  % terminal and MATLAB's command window honour).
  line = sprintf('zumka_lpsd: %5.1f%% done, %s elapsed, about %s left', ...
                 100 * fraction, duration_text(elapsed), duration_text(left));
  fprintf('%s%s', repmat(sprintf('\b'), 1, numel(previous)), line);
  if numel(line) < numel(previous)
    pad = numel(previous) - numel(line);
    fprintf('%s%s', repmat(' ', 1, pad), repmat(sprintf('\b'), 1, pad));
  end
  if exist('OCTAVE_VERSION', 'builtin') ~= 0
    fflush(stdout);
  else
    drawnow('update');
  end
end

function s = duration_text(t)
  if t < 60
    s = sprintf('%.1f s', t);
  else
    s = sprintf('%d min %02d s', floor(t / 60), floor(mod(t, 60)));
  end
end

function [f, r, m, L] = plan_for(x, fs, Jdes, Kdes, Kmin)
  % zumka_lpsd_plan, its refusals in the caller's terms (x, not nx).
  try
    [f, r, m, L] = zumka_lpsd_plan(numel(x), fs, Jdes, Kdes, Kmin);
  catch err
    msg = regexprep(err.message, '^zumka_lpsd_plan: ', 'zumka_lpsd: ');
    if strcmp(err.identifier, 'zumka:lpsd_plan:shortRecord')
      if isempty(Kmin), Kmin = 2; end
      msg = sprintf('zumka_lpsd: x has %d samples; with Kmin = %g it needs more than %g', ...
                    numel(x), Kmin, 2 * Kmin);
    end
    error(regexprep(err.identifier, '^zumka:lpsd_plan:', 'zumka:lpsd:'), '%s', msg);
  end
end

function w = window_struct(name, psll)
  % zumka_specwin's structure for the name; its length does not matter to
  % the core, which makes the window again for every frequency.
  if isempty(psll)
    cmd = 'w = zumka_specwin(name, 2);';
  else
    cmd = 'w = zumka_specwin(name, 2, psll);';
  end
  w = [];
  evalc(cmd);
end
