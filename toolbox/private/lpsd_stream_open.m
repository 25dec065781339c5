function S = lpsd_stream_open(fs, nx, args)
% LPSD_STREAM_OPEN  The state of zumka_lpsd_open: the plan, the window and
% the cores' options of zumka_lpsd for nx samples, and the core's state.
  caller = 'lpsd_open';
  fn = 'zumka_lpsd_open';
  % the stream's own options first
  C = 1; cross = false; start = 0; k = 1; rest = {}; budget = 0;
  while k <= numel(args)
    a = args{k};
    if ischar(a) && any(strcmpi(a, {'NumChannels', 'Cross', 'Start', 'KernelMemory'})) && k < numel(args)
      v = args{k + 1};
      switch lower(a)
        case 'numchannels'
          if ~isnumeric(v) || ~isscalar(v) || ~isreal(v) || ~(v >= 1) || v ~= fix(v) || v > 65536
            error('zumka:lpsd_open:badChannels', ...
                  '%s: ''NumChannels'' must be the number of channels, a whole number from 1 to 65536', fn);
          end
          C = double(v);
        case 'cross'
          if ~(islogical(v) || isnumeric(v)) || ~isscalar(v)
            error('zumka:lpsd_open:badChannels', '%s: ''Cross'' must be true or false', fn);
          end
          cross = logical(v);
        case 'start'
          if ~isnumeric(v) || ~isscalar(v) || ~isreal(v) || ~(v >= 0) || v ~= fix(v) || ~isfinite(v)
            error('zumka:lpsd_open:badStart', ...
                  '%s: ''Start'' must be the record''s sample the state starts at, a whole number of 0 or more', fn);
          end
          start = double(v);
        case 'kernelmemory'
          if ~isnumeric(v) || ~isscalar(v) || ~isreal(v) || ~(v >= 0) || ~isfinite(v)
            error('zumka:lpsd_open:badKernelMemory', ...
                  '%s: ''KernelMemory'' must be the megabytes of kernels to keep between feeds, 0 or more', fn);
          end
          budget = double(v);
      end
      k = k + 2;
    else
      rest{end + 1} = a; %#ok<AGROW>
      k = k + 1;
    end
  end
  named = cellfun(@ischar, rest);
  given = @(name) any(strcmpi(rest(named), name));
  [pos, opts] = lpsd_arguments(caller, rest);
  % The segments' mean fitted with the window's weights (zumka_lpsd's
  % default) is summed from each segment's first sample on; a plain mean
  % or a line needs all of a segment's samples before its sums.
  tapered = strcmp(opts.detrend, 'mean') && strcmp(opts.trendfit, 'taper');
  if ~strcmp(opts.detrend, 'none') && ~tapered
    error('zumka:lpsd_open:badDetrend', ...
          '%s: a stream takes ''Detrend'', ''mean'' (with ''TrendFit'', ''taper'', the default) or ''none'': a plain mean or a line needs all of a segment''s samples before its sums', fn);
  end
  if given('Prewhiten') && ~isequal(opts.prewhiten, 0)
    error('zumka:lpsd_open:badDetrend', ...
          '%s: a stream takes no prewhitening (''Prewhiten'', 0): its order is read from the whole record''s spectrum', fn);
  end
  if ~strcmp(opts.average, 'mean')
    error('zumka:lpsd_open:badAverage', ...
          '%s: a stream takes ''Average'', ''mean'' only: a median needs every segment''s periodogram at the end', fn);
  end
  if ~isnumeric(fs) || ~isreal(fs) || ~isscalar(fs) || ~isfinite(fs) || ~(fs > 0)
    error('zumka:lpsd_open:badFs', '%s: fs must be a positive finite scalar', fn);
  end
  fs = double(fs);
  win = []; Jdes = []; Kdes = []; Kmin = [];
  if numel(pos) >= 1, win = pos{1}; end
  if numel(pos) >= 2, Jdes = pos{2}; end
  if numel(pos) >= 3, Kdes = pos{3}; end
  if numel(pos) >= 4, Kmin = pos{4}; end
  if isempty(win), win = 'Hanning'; end
  if ischar(win)
    name = zumka_check_window(win, fn); psll = [];
  elseif iscell(win) && numel(win) == 2 && ischar(win{1}) && isnumeric(win{2}) && isscalar(win{2})
    name = zumka_check_window(win{1}, fn); psll = double(win{2});
    check_window_level(caller, name, psll);
  elseif isstruct(win) && isfield(win, 'name') && isfield(win, 'psll')
    name = zumka_check_window(win(1).name, fn); psll = double(win(1).psll);
  else
    error('zumka:lpsd_open:badWindow', '%s: win must be a window name, {name, psll} or a window structure', fn);
  end
  w = [];
  if isempty(psll)
    evalc('w = zumka_specwin(name, 2);');
  else
    evalc('w = zumka_specwin(name, 2, psll);');
  end
  overlap = opts.overlap;
  if ischar(overlap)
    overlap = double(w.rov);
  end
  try
    if ~isempty(opts.fvec)
      [f, r, m, L] = zumka_lpsd_plan(nx, fs, Jdes, Kdes, Kmin, overlap, 'Frequencies', opts.fvec);
    elseif ~isempty(opts.frange)
      [f, r, m, L] = zumka_lpsd_plan(nx, fs, Jdes, Kdes, Kmin, overlap, 'FrequencyRange', opts.frange);
    else
      [f, r, m, L] = zumka_lpsd_plan(nx, fs, Jdes, Kdes, Kmin, overlap);
    end
  catch err
    error(regexprep(err.identifier, '^zumka:lpsd_plan:', 'zumka:lpsd_open:'), '%s', ...
          regexprep(err.message, '^zumka_lpsd_plan: ', [fn ': ']));
  end
  if fs == fix(fs) && fs >= 1 && fs < 2^31
    fs_core = fs;
  else
    fs_core = 1;
  end
  core = struct('detrend', double(tapered), 'overlap', overlap / 100, ...
                'fast', double(lpsd_fast_mode(caller, opts, 1 + (C > 1))), ...
                'taper_trend', double(tapered), 'quiet', true);
  if C > 1 && ~cross
    core.pairs = [(1:C)', (1:C)'];
  end
  threads = opts.threads;
  if isempty(threads), threads = 0; end
  S = struct('kind', 'zumka_lpsd_stream', 'version', 1, 'fs', fs, 'fs_core', fs_core, ...
             'f', f, 'r', r, 'm', m, 'L', L, 'win', w, 'core', core, 'threads', threads, ...
             'channels', C, 'cross', cross, 'start', start, 'fed', 0, ...
             'overlap', overlap, 'window', name, 'confidence', opts.confidence, ...
             'detrend', opts.detrend, 'state', [], 'kernels', []);
  S.state = lpsd_stream_core(S, 'stream_open', C, start);
  % The kernels of the shortest segments, kept between feeds: the same
  % bits, less work each feed.
  S.kernels = lpsd_stream_core(S, 'stream_kernels', C, budget * 1e6);
end
