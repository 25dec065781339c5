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
  [S, Sxx, enbw, nav, g] = run_in_groups(fn, X, fs_core, f, r, m, L, win, opts, core_opts);
  if core_opts.detrend > 0
    % Removing a segment's mean or line also removes part of the noise in
    % the bins next to DC: g is the fraction of white-noise power it keeps
    % at each frequency, so dividing by it makes the estimate unbiased on
    % white noise (g is 1 from a few bins above DC on).
    S = S ./ g;
    Sxx = Sxx ./ g;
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
  % them.  Every frequency is computed on its own, so the groups give the
  % bits of one call; nav is put together from the groups' counts.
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
  % window and kernel samples cost about a hundred of those each, and each
  % segment adds the products of every pair of channels.  Segments as the
  % cores count them (zumka_lpsd_plan).
  nseg = floor((nx - L) ./ max(1, L * (1 - core_opts.overlap))) + 1;
  cost = 100 * L + nseg .* (C * L + 2 * C * (C + 1));
  total = sum(cost);
  nthreads = opts.threads;
  if nthreads == 0
    nthreads = lpsd_default_threads();
  end
  target = 0.5;         % seconds per group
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
  line = '';
  t0 = tic();
  j = 1;
  while j <= nf
    if isempty(rate)
      budget = total / 64;   % a small first group to measure the rate
    else
      budget = target / rate;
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
      rate = dt / c;
      rates(key) = rate;
    end
    j = last + 1;
    if opts.progress
      elapsed = toc(t0);
      left = elapsed / done * (total - done);
      if ~isempty(line) || elapsed + left > 2
        line = show_progress(fn, line, done / total, elapsed, left);
      end
    end
  end
  if ~isempty(line)
    fprintf('\n');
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

function line = show_progress(fn, previous, fraction, elapsed, left)
  % One line, rewritten in place with backspaces (which both Octave's
  % terminal and MATLAB's command window honour).
  line = sprintf('%s: %5.1f%% done, %s elapsed, about %s left', ...
                 fn, 100 * fraction, duration_text(elapsed), duration_text(left));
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
