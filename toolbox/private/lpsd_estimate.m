function [S, Sxx, enbw, f, L, nav, used] = lpsd_estimate(caller, X, fs, pos, opts, pairs)
% LPSD_ESTIMATE  Plans the frequencies and runs the LPSD core on the
% columns of X, for zumka_lpsd, zumka_lcsd, zumka_ltfe and zumka_lcohere.
%
%   [S, Sxx, enbw, f, L, nav, used] = lpsd_estimate(caller, X, fs, pos, opts)
%   [...] = lpsd_estimate(caller, X, fs, pos, opts, pairs)
%
% X is an nx x C double matrix, one channel per column; pos and opts come
% from lpsd_arguments (win, Jdes, Kdes, Kmin; 'Threads', 'Progress',
% 'Detrend', 'Overlap', 'Confidence', 'Fast').  One column runs zumka_lpsd_core:
% S and Sxx are then nf x 1.  Several run zumka_lcsd_core, all channels in
% one pass: S and Sxx are nf x C x C, element (j, a, b) from
% conj(X_a) .* X_b; with pairs (a P x 2 matrix of channels, a pair a
% row) S and Sxx are nf x P instead, column p the entry (:, a, b) of row
% p, bit for bit, at a cost in P, not C^2 (real when every pair is a
% channel with itself).  f and L are the plan's frequencies and segment
% lengths, nav the number of segments averaged at each frequency (all
% nf x 1).  The plan is made with the overlap and the cores are called
% with the options structure (detrend 0, 1 or 2; overlap as a fraction;
% fast 0 or 1, see lpsd_fast_mode; average 1 for 'Average', 'median': the
% median of the segments' periodograms over its bias).
% With detrending, S and Sxx are divided by the cores' g, the fraction of
% white-noise power the detrending keeps at each frequency: unbiased on
% white noise down to the lowest frequency.
% used holds the settings: detrend (the name), overlap (percent, 'rov'
% resolved), window (the window's name), confidence, average ('mean' or
% 'median'), and win (the window structure the cores were given), m (the
% bins of the plan).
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
    win = window_struct(caller, zumka_check_window(win, fn), []);
  elseif iscell(win)
    if numel(win) ~= 2 || ~ischar(win{1}) || ~isnumeric(win{2}) || ~isscalar(win{2}) || ...
       ~isreal(win{2})
      error(['zumka:' caller ':badWindow'], '%s: a window cell must be {name, psll}', fn);
    end
    win = window_struct(caller, zumka_check_window(win{1}, fn), double(win{2}));
  elseif isnumeric(win) && numel(win) > 1
    % The samples of one window (hanning(1024)): every frequency has a
    % segment of its own length, for which the core makes the window.
    error(['zumka:' caller ':badWindow'], ...
          ['%s: win cannot be a vector of window samples: every frequency has a segment ' ...
           'of its own length, for which the window is made; give its name (these %d ' ...
           'samples are closest to ''%s'')'], fn, numel(win), closest_window(win));
  elseif isnumeric(win) && isscalar(win)
    % pwelch's window length, or Jdes before the window
    error(['zumka:' caller ':badWindow'], ...
          ['%s: win is the number %g, but it must be a window name, {name, psll} or a window ' ...
           'structure: every frequency has a segment of its own length, so there is no window ' ...
           'length to give; for %g frequencies give the window first, %s(..., ''Hanning'', %g), ' ...
           'or ''Jdes'', %g'], fn, win, win, fn, win, win);
  elseif ~isstruct(win)
    error(['zumka:' caller ':badWindow'], ...
          '%s: win must be a window structure, a window name or {name, psll}', fn);
  else
    check_structure(caller, win);
    zumka_check_window(win(1).name, fn);   % a hand-made structure's name
    check_window_level(caller, win(1).name, double(win(1).psll));
  end
  nx = size(X, 1);
  if isnumeric(Jdes) && isscalar(Jdes) && isreal(Jdes) && Jdes > max(2, nx)
    % More frequencies than samples (a record of nx samples has about nx/2
    % independent bins): each would cost a pass over the data and tell
    % nothing the others do not.
    error(['zumka:' caller ':badJdes'], ...
          '%s: Jdes = %g is more than x of %d samples can resolve (at most %d frequencies, one per sample)', ...
          fn, Jdes, nx, max(2, nx));
  end

  overlap = opts.overlap;
  if ischar(overlap)   % 'rov': the window's recommended overlap
    overlap = 0;         % (a structure without it the cores refuse)
    if isfield(win, 'rov') && isnumeric(win(1).rov) && isscalar(win(1).rov)
      overlap = double(full(win(1).rov));
      if ~isreal(overlap) || ~(overlap >= 0 && overlap < 100)
        error(['zumka:' caller ':badWindow'], ...
              '%s: the window structure''s rov (its recommended overlap, taken for ''Overlap'', ''rov'') is %s, not a percentage from 0 to below 100; give ''Overlap''', ...
              fn, num2str(overlap));
      end
    end
  end
  dcode = find(strcmp(opts.detrend, {'none', 'mean', 'linear'})) - 1;
  tapered = dcode > 0 && strcmp(opts.trendfit, 'taper');
  core_opts = struct('detrend', dcode, ...
                     'overlap', overlap / 100, ...
                     'fast', double(lpsd_fast_mode(caller, opts, size(X, 2))), ...
                     'taper_trend', double(tapered), ...
                     'average', double(strcmp(opts.average, 'median')));
  if nargin >= 6 && ~isempty(pairs) && size(X, 2) > 1
    core_opts.pairs = pairs;
  end
  used = struct('detrend', opts.detrend, 'overlap', overlap, 'window', win(1).name, ...
                'confidence', opts.confidence, 'win', win, 'trendfit', opts.trendfit, ...
                'dof_detrend', dcode + 2 * tapered, 'average', opts.average);

  [f, r, m, L] = plan_for(caller, nx, fs, Jdes, Kdes, Kmin, overlap, opts.frange, opts.fvec);
  used.m = m;   % the bins, for the degrees of freedom

  if fs == fix(fs) && fs >= 1 && fs < 2^31
    fs_core = fs;
  else
    fs_core = 1;
  end
  try
    % Prewhitening: the record's differences of order d, whose spectrum is
    % that of X times |1 - exp(-i w)|^(2d); a steep red spectrum, which the
    % window's main lobe around DC would smear into the lowest bins, is
    % flattened first and coloured back exactly at each frequency.
    d = opts.prewhiten;
    plain = {};
    if ischar(d) && dcode == 0
      d = 0;   % 'Detrend', 'none': the segments as they are
    elseif ischar(d)
      % 'auto': the order from the slope of the lowest two decades.  One
      % channel: the record as it is at every frequency in one call, the
      % slope read from it (and its estimates kept wherever the record is
      % taken as it is); several: the first channel at the slope's
      % frequencies alone.
      j = pilot_bins(f, L, size(X, 1));
      d = 0;
      if ~isempty(j) && size(X, 2) == 1
        plain = cell(1, 6);
        [plain{:}] = run_core(fn, X, fs_core, f, r, m, L, win, opts, core_opts);
        d = order_of_slope(f(j), plain{2}(j), plain{5}(j), core_opts.detrend);
      elseif ~isempty(j)
        co = core_opts;
        if isfield(co, 'pairs'), co = rmfield(co, 'pairs'); end
        out = cell(1, 6);
        [out{:}] = run_core(fn, X(:, 1), fs_core, f(j), r(j), m(j), L(j), win, opts, co);
        d = order_of_slope(f(j), out{2}, out{5}, co.detrend);
      end
    end
    % The differences serve where the spectrum is red: from the lowest
    % frequency up to where the differences' own spectrum has risen four
    % times above its level in the lowest two decades (a red spectrum over
    % white noise); above, where they would tilt the spectrum the other
    % way and the record leaks little, the record is taken as it is.
    low = true(numel(f), 1);
    if d > 0 && size(X, 1) - d >= max(floor(L + 0.5))
      [S, Sxx, enbw, nav, g, tone] = run_core(fn, diff(X, d), fs_core, f, r, m, L, win, opts, ...
                                              core_opts);
      level = Sxx(:, 1);
      if size(Sxx, 2) > 1, level = Sxx(:, 1, 1); end
      base = median(level(f(:) <= 100 * f(1)));
      up = f(:) > 100 * f(1) & movmedian(level, 5) > 4 * base;
      j = find(up, 1);
      if ~isempty(j)
        low(j:end) = false;
        if isempty(plain)
          [S2, Sxx2, enbw2, nav2, g2, tone2] = run_core(fn, X, fs_core, f(~low), r(~low), ...
                                                        m(~low), L(~low), win, opts, core_opts);
        else
          [S2, Sxx2, enbw2, nav2, g2, tone2] = plain{:};
          [S2, Sxx2, enbw2, nav2, g2, tone2] = deal(S2(~low), Sxx2(~low), enbw2(~low), ...
                                                    nav2(~low), g2(~low), tone2(~low));
        end
        S(~low, :, :) = S2; Sxx(~low, :, :) = Sxx2; enbw(~low) = enbw2;
        nav(~low) = nav2; g(~low) = g2; tone(~low) = tone2;
      end
    elseif ~isempty(plain)
      d = 0;
      [S, Sxx, enbw, nav, g, tone] = plain{:};
    else
      d = 0;
      [S, Sxx, enbw, nav, g, tone] = run_core(fn, X, fs_core, f, r, m, L, win, opts, core_opts);
    end
    if core_opts.detrend > 0
      % Removing a segment's mean or line also removes part of the noise in
      % the bins next to DC: g is the fraction of white-noise power it keeps
      % at each frequency, so dividing the density by it makes it unbiased
      % on white noise (g is 1 from a few bins above DC on).  A tone's
      % power is kept in another share (tone): P is divided by that one
      % where the trend keeps at least half of it; where it takes more
      % (within the window's main lobe of DC, where a tone and its mirror
      % image overlap as well) P is left as measured.  stats.toneRemoved
      % marks where it takes more than 10 %.  (The plain trends: P divided
      % by g, as before.)
      Sxx = Sxx ./ g;
      if tapered
        keep = tone >= 0.5;
        S(keep, :, :) = S(keep, :, :) ./ tone(keep);
      else
        S = S ./ g;
      end
    end
    if d > 0
      colour = ones(numel(f), 1);
      colour(low) = (2 * sin(pi * f(low) / fs)) .^ (2 * d);
      S = S ./ colour;
      Sxx = Sxx ./ colour;
    end
    if strcmp(opts.average, 'median')
      % The cores' bias is that of independent segments; overlapping ones
      % (and detrended ones near DC) correlate, which lifts a median of
      % few segments (by 3 % at three half-overlapped, detrended ones):
      % its first-order term taken out.
      lift = median_lift(used, L, nav);
      S = S ./ lift;
      Sxx = Sxx ./ lift;
    end
    used.prewhiten = d;
    used.tone = tone;
  catch err
    % The cores' refusals to allocate (zumka:lpsd_core:outOfMemory, ...)
    % and Octave's own (Octave:bad-alloc), in the caller's terms.
    npairs = [];
    if isfield(core_opts, 'pairs'), npairs = size(core_opts.pairs, 1); end
    lpsd_memory(caller, err, size(X, 1), size(X, 2), numel(f), opts.threads, ...
                core_opts.detrend == 0 && core_opts.overlap == 0, npairs);
    rethrow(err);
  end
  if fs_core ~= fs
    Sxx = Sxx * (fs_core / fs);
    enbw = enbw * (fs / fs_core);
  end
end

function lift = median_lift(used, L, K)
  % E[median] / bias for K segments whose periodograms correlate, to first
  % order: 1 + (D_K / b_K) sum_{i<j} rho_ij, the sum of the correlations
  % from the exact degrees of freedom of K segments (nu) and of one (nu1),
  % K^2 nu1 / (2 nu) - K / 2 (zumka_lpsd_core's 'median' form: b and D).
  D = max(1, floor(L + 0.5) .* (1 - used.overlap / 100));
  nu = lpsd_window_dof(used.win, L, K, D, used.m, used.dof_detrend);
  nu1 = lpsd_window_dof(used.win, L, ones(size(K)), D, used.m, used.dof_detrend);
  pairs = max(0, K(:) .^ 2 .* nu1(:) ./ (2 * nu(:)) - K(:) / 2);
  [b, ~, Dk] = zumka_lpsd_core('median', double(K(:)));
  lift = 1 + (Dk ./ b) .* pairs;
end

function [f, r, m, L] = plan_for(caller, nx, fs, Jdes, Kdes, Kmin, overlap, frange, fvec)
  % zumka_lpsd_plan, its refusals in the caller's terms (x, not nx).
  fn = ['zumka_' caller];
  try
    if ~isempty(fvec)
      [f, r, m, L] = zumka_lpsd_plan(nx, fs, Jdes, Kdes, Kmin, overlap, 'Frequencies', fvec);
    elseif isempty(frange)
      [f, r, m, L] = zumka_lpsd_plan(nx, fs, Jdes, Kdes, Kmin, overlap);
    else
      [f, r, m, L] = zumka_lpsd_plan(nx, fs, Jdes, Kdes, Kmin, overlap, 'FrequencyRange', frange);
    end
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

function j = pilot_bins(f, L, nx)
  % The frequencies whose slope sets the order for 'Prewhiten', 'auto':
  % eight of the lowest two decades, log-spaced from the third frequency on
  % (the lowest ones cost the most: their windows and kernels are as long
  % as the segments); [] where there are fewer than four or the second
  % differences would be shorter than their segments.
  j = [];
  low = find(f(:) <= 100 * f(1));
  if numel(low) < 4 || nx - 2 < max(floor(L(low) + 0.5))
    return;
  end
  j = low(unique(round(linspace(min(3, numel(low) - 3), numel(low), min(8, numel(low))))));
end

function d = order_of_slope(fj, Sxx, g, detrend)
  % The order of the differences from the slope of the density Sxx (the
  % core's, g its white-noise share) at the frequencies fj: the record
  % itself where it falls less steeply than 1/f (leakage from below the
  % lowest frequency is then small), its first differences down to 1/f^3,
  % its second differences where it falls more steeply still.  A steep
  % slope looks steeper with leakage, never flatter.
  d = 0;
  if detrend > 0, Sxx = Sxx ./ g; end
  ok = Sxx(:) > 0 & isfinite(Sxx(:));
  if nnz(ok) < 4
    return;
  end
  u = log(fj(ok));
  v = log(Sxx(ok));
  u = u(:) - mean(u);
  slope = (u' * (v(:) - mean(v))) / (u' * u);
  if slope <= -3
    d = 2;
  elseif slope <= -1
    d = 1;
  end
end

function [S, Sxx, enbw, nav, g, tone] = run_core(fn, X, fs, f, r, m, L, win, opts, core_opts)
  % One call of the core for every frequency: the core polls Ctrl-C itself
  % (between blocks of at most a few ten thousand samples) and draws the
  % progress line from its calling thread, so nothing is done twice.  Its
  % console lines are silenced (quiet); the progress line goes where
  % progress_mode says.
  core_opts.quiet = true;
  if opts.progress
    mode = progress_mode();
    if isstruct(mode)
      to = mode.device;
    elseif strcmp(mode, 'backspace')
      to = 'backspace';
    else
      to = 'lines';
    end
    core_opts.progress = fn;
    core_opts.progress_to = to;
  end
  if size(X, 2) == 1
    [S, Sxx, enbw, nav, g, tone] = zumka_lpsd_core(X, fs, f, r, m, L, win, opts.threads, core_opts);
  else
    [S, Sxx, enbw, nav, g, tone] = zumka_lcsd_core(X, fs, f, r, m, L, win, opts.threads, core_opts);
  end
end

% Where the progress line goes (the core draws it, gw_progress):
% 'device' on Octave whose standard output is a terminal (the line is
% written to the terminal itself and redrawn in place, so that evalc, which
% only sees Octave's own output, takes none of it); 'backspace' in MATLAB's
% command window outside evalc (redrawn with backspaces); 'lines' elsewhere
% (a log file, a pipe, evalc, Octave's GUI): plain lines without control
% characters, one every few seconds, and a last one when the run is
% complete.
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

function check_structure(caller, win)
  % A window structure as zumka_specwin makes it: the cores read its name
  % and psll by position (its first and third of at least 11 fields).
  fn = ['zumka_' caller];
  names = fieldnames(win);
  what = '';
  if isempty(win)
    what = 'it is empty';
  elseif numel(names) < 11 || ~strcmp(names{1}, 'name') || ~strcmp(names{3}, 'psll')
    what = 'its fields are not those of zumka_specwin (name, alpha, psll, ... win)';
  elseif ~ischar(win(1).name) || size(win(1).name, 1) ~= 1
    what = 'its name is not a character row';
  elseif ~isnumeric(win(1).psll) || ~isreal(win(1).psll) || ~isscalar(win(1).psll) || ...
         ~isfinite(win(1).psll)
    what = 'its psll is not a real finite scalar';
  end
  if ~isempty(what)
    error(['zumka:' caller ':badWindow'], ...
          '%s: win must be a window structure of zumka_specwin, a window name or {name, psll}: %s', ...
          fn, what);
  end
end


function name = closest_window(v)
  % The catalogue window whose samples, at the length of v (at most 4096
  % points, v resampled), lie closest to those of v, both scaled to a peak
  % of 1.
  v = double(real(v(:)));
  n = numel(v);
  if n > 4096
    v = interp1((0:n - 1)' / (n - 1), v, (0:4095)' / 4095);
    n = 4096;
  end
  v = v / max(abs(v) + realmin);
  names = {};
  evalc('names = cellstr(zumka_specwin());');
  best = inf;
  name = names{1};
  for k = 1:numel(names)
    w = [];
    evalc('w = zumka_specwin(names{k}, n);');
    u = double(w.win(:)) / max(abs(w.win(:)) + realmin);
    d = norm(u - v);
    if d < best
      best = d;
      name = names{k};
    end
  end
end

function w = window_struct(caller, name, psll)
  % zumka_specwin's structure for the name; its length does not matter to
  % the core, which makes the window again for every frequency.
  if isempty(psll)
    cmd = 'w = zumka_specwin(name, 2);';
  else
    check_window_level(caller, name, psll);
    cmd = 'w = zumka_specwin(name, 2, psll);';
  end
  w = [];
  evalc(cmd);
end
