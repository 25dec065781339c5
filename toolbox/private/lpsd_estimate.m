function [S, Sxx, enbw, f, L, nav, used] = lpsd_estimate(caller, X, fs, pos, opts)
% LPSD_ESTIMATE  Plans the frequencies and runs the LPSD core on the
% columns of X, for zumka_lpsd, zumka_lcsd, zumka_ltfe and zumka_lcohere.
%
%   [S, Sxx, enbw, f, L, nav, used] = lpsd_estimate(caller, X, fs, pos, opts)
%
% X is an nx x C double matrix, one channel per column; pos and opts come
% from lpsd_arguments (win, Jdes, Kdes, Kmin; 'Threads', 'Progress',
% 'Detrend', 'Overlap', 'Confidence').  One column runs zumka_lpsd_core:
% S and Sxx are then nf x 1.  Several run zumka_lcsd_core, all channels in
% one pass: S and Sxx are nf x C x C, element (j, a, b) from
% conj(X_a) .* X_b.  f and L are the plan's frequencies and segment
% lengths, nav the number of segments averaged at each frequency (all
% nf x 1).  The plan is made with the overlap and the cores are called
% with the options structure (detrend 0, 1 or 2; overlap as a fraction).
% With detrending, S and Sxx are divided by the cores' g, the fraction of
% white-noise power the detrending keeps at each frequency: unbiased on
% white noise down to the lowest frequency.
% used holds the settings: detrend (the name), overlap (percent, 'rov'
% resolved), window (the window's name), confidence, and win (the window
% structure the cores were given).
%
% zumka_lpsd_core and zumka_lcsd_core compute with an integer sampling
% frequency.  For an fs that is not an integer (or is below 1) the core is
% run with fs = 1 and Sxx and enbw are scaled to the true fs; the plan
% itself does not depend on fs except through f.

  fn = ['zumka_' caller];
  win = []; Jdes = []; Kdes = []; Kmin = [];
  if numel(pos) >= 1, win = pos{1}; end
  if numel(pos) >= 2, Jdes = pos{2}; end
  if numel(pos) >= 3, Kdes = pos{3}; end
  if numel(pos) >= 4, Kmin = pos{4}; end
  if isempty(win), win = 'Hanning'; end

  if ~isnumeric(fs) || ~isreal(fs) || ~isscalar(fs) || ~isfinite(fs) || ~(fs > 0)
    error(['zumka:' caller ':badFs'], '%s: fs must be a positive finite scalar', fn);
  end
  fs = double(fs);

  if ischar(win)
    win = window_struct(zumka_check_window(win, fn), []);
  elseif iscell(win)
    if numel(win) ~= 2 || ~ischar(win{1}) || ~isnumeric(win{2}) || ~isscalar(win{2})
      error(['zumka:' caller ':badWindow'], '%s: a window cell must be {name, psll}', fn);
    end
    win = window_struct(zumka_check_window(win{1}, fn), double(win{2}));
  elseif ~isstruct(win)
    error(['zumka:' caller ':badWindow'], ...
          '%s: win must be a window structure, a window name or {name, psll}', fn);
  else
    c = struct2cell(win(:));
    if ~isempty(c) && ischar(c{1})
      zumka_check_window(c{1}, fn);   % a hand-made structure's name
    end
  end

  overlap = opts.overlap;
  if ischar(overlap)   % 'rov': the window's recommended overlap
    overlap = 0;         % (a structure without it the cores refuse)
    if isfield(win, 'rov') && isnumeric(win(1).rov) && isscalar(win(1).rov)
      overlap = double(win(1).rov);
    end
  end
  core_opts = struct('detrend', find(strcmp(opts.detrend, {'none', 'mean', 'linear'})) - 1, ...
                     'overlap', overlap / 100);
  used = struct('detrend', opts.detrend, 'overlap', overlap, 'window', win(1).name, ...
                'confidence', opts.confidence, 'win', win);

  [f, r, m, L] = plan_for(caller, size(X, 1), fs, Jdes, Kdes, Kmin, overlap);

  if fs == fix(fs) && fs >= 1 && fs < 2^31
    fs_core = fs;
  else
    fs_core = 1;
  end
  try
    [S, Sxx, enbw, nav, g] = run_in_groups(fn, X, fs_core, f, r, m, L, win, opts, core_opts);
    if core_opts.detrend > 0
      % Removing a segment's mean or line also removes part of the noise in
      % the bins next to DC: g is the fraction of white-noise power it keeps
      % at each frequency, so dividing by it makes the estimate unbiased on
      % white noise (g is 1 from a few bins above DC on).
      S = S ./ g;
      Sxx = Sxx ./ g;
    end
  catch err
    % The cores' refusals to allocate (zumka:lpsd_core:outOfMemory, ...)
    % and Octave's own (Octave:bad-alloc), in the caller's terms.
    lpsd_memory(caller, err, size(X, 1), size(X, 2), numel(f), opts.threads);
    rethrow(err);
  end
  if fs_core ~= fs
    Sxx = Sxx * (fs_core / fs);
    enbw = enbw * (fs / fs_core);
  end
end

function [f, r, m, L] = plan_for(caller, nx, fs, Jdes, Kdes, Kmin, overlap)
  % zumka_lpsd_plan, its refusals in the caller's terms (x, not nx).
  fn = ['zumka_' caller];
  try
    [f, r, m, L] = zumka_lpsd_plan(nx, fs, Jdes, Kdes, Kmin, overlap);
  catch err
    msg = regexprep(err.message, '^zumka_lpsd_plan: ', [fn ': ']);
    if strcmp(err.identifier, 'zumka:lpsd_plan:shortRecord')
      if isempty(Kmin), Kmin = 2; end
      msg = sprintf('%s: x has %d samples; with Kmin = %g it needs more than %g', ...
                    fn, nx, Kmin, 2 * Kmin);
    end
    error(regexprep(err.identifier, '^zumka:lpsd_plan:', ['zumka:' caller ':']), '%s', msg);
  end
end

function [S, Sxx, enbw, nav, g] = run_in_groups(fn, X, fs, f, r, m, L, win, opts, core_opts)
  % The core over consecutive groups of frequencies, each meant to take
  % about half a second, so that an interrupt is acted upon between two of
  % them and the progress line moves on; the first groups are small, as the
  % rate is not known yet.  Every frequency is computed on its own, so the
  % groups give the bits of one call; nav is put together from the groups'
  % counts.
  persistent rates     % seconds per unit of cost, last measured, per window, channels and threads
  if isempty(rates)
    rates = containers.Map();
  end
  nf = numel(f);
  [nx, C] = size(X);
  if C == 1
    S = zeros(nf, 1);
  else
    S = complex(zeros(nf, C, C));
  end
  Sxx = S; enbw = zeros(nf, 1); nav = zeros(nf, 1); g = ones(nf, 1);
  % Cost of each frequency, in multiply-adds of the segment sums: the
  % kernels' samples cost about twenty of those each, the window's about a
  % hundred where the segment length changes (the cores keep the window
  % while it stays the same), and each segment adds the products of every
  % pair of channels.
  % Segments as the cores count them (zumka_lpsd_plan).
  nseg = floor((nx - L) ./ max(1, L * (1 - core_opts.overlap))) + 1;
  remade = [true; L(2:end) ~= L(1:end - 1)];
  cost = 20 * L + 100 * L .* remade + nseg .* (C * L + 2 * C * (C + 1));
  total = sum(cost);
  nthreads = opts.threads;
  if nthreads == 0
    nthreads = lpsd_default_threads();
  end
  target = 0.4;         % seconds per group
  first = 0.1;          % seconds of the first group at a guessed rate
  guess = 2e-9 / nthreads;   % seconds per unit of cost before any is measured (a slow machine's)
  name = '';
  if numel(win) >= 1 && isfield(win, 'name') && ischar(win(1).name)
    name = win(1).name;
  end
  key = sprintf('%s/%d/%d/%d', name, C, nthreads, core_opts.detrend);
  rate = [];            % seconds per unit of cost
  if isKey(rates, key)
    rate = rates(key);  % as the previous run measured it
  end
  done = 0;             % cost done
  c = Inf;              % cost of the last group
  rise = 1;             % how much the rate rose from the group before
  progress = [];
  if opts.progress
    progress = progress_start(fn);
    finish = onCleanup(@() progress_stop(progress));   % also on an error or an interrupt
  end
  t0 = tic();
  j = 1;
  while j <= nf
    if isempty(rate)
      budget = min(total / 64, first / guess);
    else
      % The cost above is not exact and the rate changes along the plan:
      % a rate on the rise is taken to go on rising as it did, and a group
      % is at most twice the last.
      budget = min(target / (rate * rise), 2 * c);
    end
    k = find(cumsum(cost(j:end)) >= budget, 1);
    if isempty(k)
      last = nf;
    else
      last = j - 1 + k;
    end
    last = max(last, min(nf, j - 1 + 2 * nthreads));   % keep the threads busy
    idx = j:last;
    tg = tic();
    [Sg, Sxxg, eg, ng, gg] = core_call(X, fs, f(idx), r(idx), m(idx), L(idx), win, opts.threads, core_opts);
    dt = toc(tg);
    S(idx, :, :) = Sg; Sxx(idx, :, :) = Sxxg; enbw(idx) = eg; nav(idx) = ng; g(idx) = gg;
    c = sum(cost(idx));
    done = done + c;
    if c > 0
      if ~isempty(rate) && j > 1
        rise = min(4, max(1, dt / c / rate));
      end
      rate = dt / c;
      rates(key) = rate;
    end
    j = last + 1;
    if opts.progress && j <= nf
      elapsed = toc(t0);
      progress_show(progress, done / total, elapsed, elapsed / done * (total - done));
    end
  end
  if opts.progress
    progress_done(progress, toc(t0));
  end
end

function [S, Sxx, enbw, nav, g] = core_call(X, fs, f, r, m, L, win, nthreads, core_opts)
  S = []; Sxx = []; enbw = []; nav = []; g = [];
  if size(X, 2) == 1
    evalc('[S, Sxx, enbw, nav, g] = zumka_lpsd_core(X, fs, f, r, m, L, win, nthreads, core_opts);');
  else
    evalc('[S, Sxx, enbw, nav, g] = zumka_lcsd_core(X, fs, f, r, m, L, win, nthreads, core_opts);');
  end
end

% The progress line.  It is shown once a run has taken half a second and looks
% like taking two or more.  On a terminal it is one line, redrawn in place
% about every half second and ended when the run ends (also on an error or
% an interrupt).  Elsewhere (a log file, a pipe, evalc, Octave's GUI) it is
% plain lines without control characters, one every few seconds, and a
% last one when the run is complete.  Octave writes the terminal's line to
% the terminal device itself, so that evalc, which only sees Octave's own
% output, takes none of it; MATLAB redraws with backspaces in its command
% window, and writes plain lines from evalc and without the desktop.
% The state lives in a persistent structure (runs do not nest).
function progress = progress_start(fn)
  progress = fn;
  state('start', struct('fn', fn, 'mode', progress_mode(), 'fid', -1, 'line', '', ...
                        'shown', -Inf, 'open', false));
end

function progress_show(~, fraction, elapsed, left)
  p = state('get');
  if isinf(p.shown) && (elapsed < 0.5 || elapsed + left < 2)
    return;              % a short run shows nothing
  end
  if strcmp(p.mode, 'lines')
    every = 5;
  else
    every = 0.25;
  end
  if elapsed - p.shown < every
    return;
  end
  line = sprintf('%s: %5.1f%% done, %s elapsed, about %s left', ...
                 p.fn, 100 * fraction, duration_text(elapsed), duration_text(left));
  p = draw(p, line);
  p.shown = elapsed;
  state('set', p);
end

function progress_done(~, elapsed)
  % The last line: the run complete, and how long it took.
  p = state('get');
  if ~isinf(p.shown)
    p = draw(p, sprintf('%s: 100.0%% done, %s elapsed', p.fn, duration_text(elapsed)));
    p = end_line(p);
    state('set', p);
  end
end

function progress_stop(~)
  % onCleanup: ends a line still open (an error or an interrupt) and
  % closes the terminal.
  p = state('get');
  if isempty(p)
    return;
  end
  p = end_line(p);
  if p.fid >= 0
    fclose(p.fid);
  end
  state('clear');
end

function p = draw(p, line)
  switch p.mode
    case 'lines'
      fprintf('%s\n', line);
      flush_output();
    case 'device'        % Octave on a terminal: carriage return, line, erase to its end
      if p.fid < 0
        flush_output();  % what Octave has written so far comes first
        p.fid = fopen(p.device, 'w');
        if p.fid < 0     % cannot write to it: plain lines after all
          p.mode = 'lines';
          p = draw(p, line);
          return;
        end
      end
      fprintf(p.fid, '\r%s\033[K', line);
      fflush(p.fid);
      p.open = true;
    otherwise            % MATLAB's command window: backspaces over the last line
      previous = p.line;
      fprintf('%s%s', repmat(sprintf('\b'), 1, numel(previous)), line);
      if numel(line) < numel(previous)
        pad = numel(previous) - numel(line);
        fprintf('%s%s', repmat(' ', 1, pad), repmat(sprintf('\b'), 1, pad));
      end
      flush_output();
      p.line = line;
      p.open = true;
  end
end

function p = end_line(p)
  if p.open
    if strcmp(p.mode, 'device')
      fprintf(p.fid, '\n');
      fflush(p.fid);
    else
      fprintf('\n');
      flush_output();
    end
    p.open = false;
    p.line = '';
  end
end

function mode = progress_mode()
  % 'device' (Octave, its standard output a terminal: the device's name
  % in state), 'backspace' (MATLAB's desktop, outside evalc) or 'lines'.
  mode = 'lines';
  if exist('OCTAVE_VERSION', 'builtin') ~= 0
    if isguirunning() || ispc()
      return;
    end
    device = terminal_device();
    if ~isempty(device)
      mode = struct('mode', 'device', 'device', device);
    end
  elseif usejava('desktop') && feature('hotlinks')   % hotlinks are off in evalc
    mode = 'backspace';
  end
end

function device = terminal_device()
  % The terminal Octave's standard output goes to, or '' when it is not one.
  device = '';
  [target, err] = readlink('/proc/self/fd/1');
  if err == 0
    if ~isempty(regexp(target, '^/dev/(pts/\d+|tty\w*)$', 'once'))
      device = target;
    end
  elseif system('test -t 1') == 0   % no /proc: ask the shell, which inherits the output
    device = '/dev/tty';
  end
end

function flush_output()
  if exist('OCTAVE_VERSION', 'builtin') ~= 0
    fflush(stdout);
  else
    drawnow('update');
  end
end

function p = state(op, p)
  persistent current
  switch op
    case 'start'
      if isstruct(p.mode)
        p.device = p.mode.device;
        p.mode = p.mode.mode;
      else
        p.device = '';
      end
      current = p;
    case 'set'
      current = p;
    case 'clear'
      current = [];
    end
  p = current;
end

function s = duration_text(t)
  if t < 60
    s = sprintf('%.1f s', t);
  else
    s = sprintf('%d min %02d s', floor(t / 60), floor(mod(t, 60)));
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
