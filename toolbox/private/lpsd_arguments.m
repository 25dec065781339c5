function [pos, opts] = lpsd_arguments(caller, args)
% LPSD_ARGUMENTS  The inputs after the data and fs of zumka_lpsd,
% zumka_lcsd, zumka_ltfe and zumka_lcohere: up to four positional ones
% (win, Jdes, Kdes, Kmin) and the name/value options 'Threads',
% 'Progress', 'Detrend', 'TrendFit', 'Prewhiten', 'Overlap', 'Confidence',
% 'Fast', 'Channels', 'Window', 'Jdes', 'Kdes', 'Kmin', 'Average' and
% (zumka_lpsd only) 'Units'.  'Window', 'Jdes', 'Kdes' and 'Kmin' are the
% positional inputs by name (each given once).  The option words of
% pwelch and scipy.signal.welch ('nfft', 'nperseg', 'noverlap', 'fs',
% 'scaling', ...) are refused with what to give instead; a 'Detrend' of
% 'constant' (scipy's word) is the mean.
%
%   [pos, opts] = lpsd_arguments(caller, args)
%
% caller is the function's name without the zumka_ prefix ('lpsd'), used
% in the messages and the error identifiers (zumka:<caller>:<what>).
% Positional inputs run up to the first character argument where a number
% is expected (or, in the window's place, an option name); name/value
% pairs follow it.  opts has the fields threads (the count asked for, the
% default when none), progress, detrend ('none', 'mean' or 'linear'),
% trendfit ('taper' or 'plain'), prewhiten ('auto', or the order 0, 1 or
% 2 of the differences),
% overlap (a percentage, or 'rov' for the window's recommended overlap,
% which lpsd_estimate resolves), confidence, fast (true unless 'Fast',
% false), fast_given (whether 'Fast' was given), units ('psd', 'asd' or 'db'),
% average ('mean' or 'median') and channels ('auto', 'columns' or 'rows').  A name in the window's place
% that is no window but close to an option name starts the options (and
% is refused as a mistyped option); a window after the numbers, or a
% window cell or structure in their place, is refused with the right order
% (zumka:<caller>:badOrder).

  fn = ['zumka_' caller];
  opts = struct('threads', [], 'progress', true, 'detrend', 'mean', 'trendfit', 'taper', ...
                'prewhiten', 'auto', 'overlap', 'rov', ...
                'confidence', 0.95, 'fast', true, 'fast_given', false, 'units', 'psd', ...
                'channels', 'auto', 'frange', [], 'fvec', [], 'average', 'mean');
  names = {'Threads', 'Progress', 'Detrend', 'TrendFit', 'Prewhiten', 'Overlap', ...
           'Confidence', 'Fast', 'Channels', 'Window', 'Jdes', 'Kdes', 'Kmin', 'Average', ...
           'FrequencyRange', 'Frequencies'};
  known = [names, {'Units'}];   % also taken for an option where it is none
  % The option words of the FFT estimators, taken for options where they
  % stand (refused with what to give instead below).
  foreign = {'nfft', 'nperseg', 'noverlap', 'fs', 'scaling', 'return_onesided', ...
             'onesided', 'axis', 'freqrange', 'range'};
  if strcmp(caller, 'lpsd')
    names = known;
  end
  first = numel(args) + 1;
  for k = 1:numel(args)
    a = args{k};
    % In the window's place a name that is no window but close to an
    % option name ('thread', 4) is taken for a mistyped option.
    if ischar(a) && (k > 1 || any(strcmpi(a, known)) || any(strcmpi(a, foreign)) || ...
                     (k < numel(args) && ~is_window_name(a) && ~isempty(near_option(a, known))))
      first = k;
      break;
    end
  end
  pos = args(1:first-1);
  % A window after a number: the inputs are out of order.
  if first <= numel(args) && first > 1 && is_window_name(args{first})
    wrong_order(caller, fn, pos, args{first});
  end
  for k = 2:numel(pos)
    if iscell(pos{k}) || isstruct(pos{k})
      wrong_order(caller, fn, pos([1:k-1, k+1:end]), pos{k});
    end
  end
  if numel(pos) > 4
    error(['zumka:' caller ':tooManyInputs'], ...
          '%s: at most four inputs (win, Jdes, Kdes, Kmin) may follow fs before the options', fn);
  end
  % A window designed by its level ('Kaiser', 'Flattop') and a number
  % after it: the number is Jdes, the level the default one; said, as
  % {'Kaiser', 150} is what was meant more often than not.
  if numel(pos) >= 2 && ischar(pos{1}) && any(strcmp(pos{1}, {'Kaiser', 'Flattop'})) && ...
     isnumeric(pos{2}) && isscalar(pos{2})
    level = struct('Kaiser', '120 dB', 'Flattop', '144.1 dB (HFT144D)');
    warning(['zumka:' caller ':windowLevel'], ...
            ['%s: ''%s'' takes its default level of %s; %g is Jdes, the number of ' ...
             'frequencies (a window of that level is {''%s'', %g})'], ...
            fn, pos{1}, level.(pos{1}), pos{2}, pos{1}, pos{2});
  end
  named = struct('window', false, 'jdes', false, 'kdes', false, 'kmin', false);
  rest = args(first:end);
  if mod(numel(rest), 2) ~= 0
    error(['zumka:' caller ':badOption'], ...
          '%s: options come in name/value pairs (''Threads'', n, ''Overlap'', 50, ...)', fn);
  end
  for k = 1:2:numel(rest)
    name = rest{k};
    value = rest{k + 1};
    if issparse(value)
      value = full(value);   % a sparse scalar is its value
    end
    if ~ischar(name)
      error(['zumka:' caller ':badOption'], '%s: option %d is not a name', fn, (k + 1) / 2);
    end
    switch lower(name)
      case 'threads'
        if ~isnumeric(value) || ~isreal(value) || ~isscalar(value) || ~isfinite(value) || ...
           value ~= fix(value) || value < 0 || value > 1024
          error(['zumka:' caller ':badThreads'], ...
                '%s: ''Threads'' must be a whole number from 1 to 1024, or 0 for every available CPU', fn);
        end
        opts.threads = double(value);
      case 'progress'
        if ~(islogical(value) || isnumeric(value)) || ~isscalar(value) || ~isreal(value) || isnan(value)
          error(['zumka:' caller ':badProgress'], '%s: ''Progress'' must be true or false', fn);
        end
        opts.progress = logical(value);
      case 'detrend'
        kinds = {'none', 'mean', 'linear'};
        if ischar(value) && strcmpi(value, 'constant')
          value = 'mean';   % scipy's word for the mean
        end
        if ~ischar(value) || ~any(strcmpi(value, kinds))
          error(['zumka:' caller ':badDetrend'], ...
                '%s: ''Detrend'' must be ''none'', ''mean'' (or ''constant'') or ''linear''', fn);
        end
        opts.detrend = lower(value);
      case 'window'
        pos = named_input(caller, fn, pos, named.window, 1, 'Window', value);
        named.window = true;
      case {'jdes', 'kdes', 'kmin'}
        key = lower(name);
        places = struct('jdes', 2, 'kdes', 3, 'kmin', 4);
        spelled = struct('jdes', 'Jdes', 'kdes', 'Kdes', 'kmin', 'Kmin');
        at = places.(key);
        shown = spelled.(key);
        if ~isnumeric(value) || ~isscalar(value)
          error(['zumka:' caller ':bad' shown], '%s: ''%s'' must be a number', fn, shown);
        end
        pos = named_input(caller, fn, pos, named.(key), at, shown, value);
        named.(key) = true;
      case 'frequencyrange'
        if ~isnumeric(value) || ~isreal(value) || numel(value) ~= 2 || ~all(isfinite(value(:))) || ...
           ~(value(1) > 0 && value(2) > value(1))
          error(['zumka:' caller ':badRange'], ...
                '%s: ''FrequencyRange'' must be [fmin fmax], two finite frequencies in Hz with 0 < fmin < fmax', fn);
        end
        opts.frange = full(double(value(:).'));
      case 'frequencies'
        if ~isnumeric(value) || ~isreal(value) || isempty(value) || ~isvector(value) || ...
           ~all(isfinite(value(:)))
          error(['zumka:' caller ':badRange'], ...
                '%s: ''Frequencies'' must be a non-empty vector of finite frequencies in Hz', fn);
        end
        opts.fvec = full(double(value(:)));
      case 'average'
        if ~(ischar(value) && any(strcmpi(value, {'mean', 'median'})))
          error(['zumka:' caller ':badAverage'], ...
                '%s: ''Average'' must be ''mean'' (the mean of the periodograms of each frequency''s segments) or ''median'' (their median, corrected for its bias: robust to glitches)', fn);
        end
        opts.average = lower(value);
      case foreign
        foreign_option(caller, fn, lower(name));
      case 'trendfit'
        if ~ischar(value) || ~any(strcmpi(value, {'taper', 'plain'}))
          error(['zumka:' caller ':badTrendFit'], ...
                '%s: ''TrendFit'' must be ''taper'' (the mean or line fitted with the window''s weights) or ''plain'' (the plain mean or least-squares line)', fn);
        end
        opts.trendfit = lower(value);
      case 'prewhiten'
        if ischar(value) && any(strcmpi(value, {'auto', 'none'}))
          opts.prewhiten = lower(value);
          if strcmp(opts.prewhiten, 'none'), opts.prewhiten = 0; end
        elseif (isnumeric(value) || islogical(value)) && isreal(value) && isscalar(value) && ...
               any(value == [0 1 2])
          opts.prewhiten = double(value);
        else
          error(['zumka:' caller ':badPrewhiten'], ...
                '%s: ''Prewhiten'' must be ''auto'', ''none'' or the order 0, 1 or 2 of the differences taken before the estimate', fn);
        end
      case 'overlap'
        if ischar(value) && strcmpi(value, 'rov')
          opts.overlap = 'rov';
        elseif isnumeric(value) && isreal(value) && isscalar(value) && value >= 0 && value < 100
          opts.overlap = double(value);
          if value > 0 && value < 1
            % pwelch takes a fraction: its 0.5 is 50 % here
            warning(['zumka:' caller ':overlapPercent'], ...
                    '%s: ''Overlap'' is in percent: %g is %g %% of a segment (half overlap is ''Overlap'', 50)', ...
                    fn, value, value);
          end
        else
          error(['zumka:' caller ':badOverlap'], ...
                '%s: ''Overlap'' must be a percentage from 0 to below 100, or ''rov'' (the window''s recommended overlap)', fn);
        end
      case 'confidence'
        if ~isnumeric(value) || ~isreal(value) || ~isscalar(value) || ~(value > 0 && value < 1)
          error(['zumka:' caller ':badConfidence'], ...
                '%s: ''Confidence'' must be a level between 0 and 1 (0.95 for 95 %%)', fn);
        end
        opts.confidence = double(value);
      case 'fast'
        if ~(islogical(value) || isnumeric(value)) || ~isscalar(value) || ~isreal(value) || ...
           ~(value == 0 || value == 1)
          error(['zumka:' caller ':badFast'], '%s: ''Fast'' must be true or false', fn);
        end
        opts.fast = logical(value);
        opts.fast_given = true;
      case 'units'
        if ~strcmp(caller, 'lpsd')
          unknown_option(caller, fn, name, names);
        end
        if ~ischar(value) || ~any(strcmpi(value, {'psd', 'asd', 'db'}))
          error(['zumka:' caller ':badUnits'], ...
                '%s: ''Units'' must be ''psd'' (power spectral density), ''asd'' (amplitude spectral density) or ''db'' (the power spectral density in decibels)', fn);
        end
        opts.units = lower(value);
      case 'channels'
        if ~ischar(value) || ~any(strcmpi(value, {'auto', 'columns', 'rows'}))
          error(['zumka:' caller ':badChannels'], ...
                '%s: ''Channels'' must be ''auto'' (one channel per column; a matrix with more columns than rows is refused), ''columns'' or ''rows''', fn);
        end
        opts.channels = lower(value);
      otherwise
        unknown_option(caller, fn, name, names);
    end
  end
  if ~isempty(opts.fvec) && ~isempty(opts.frange)
    error(['zumka:' caller ':badRange'], '%s: give ''FrequencyRange'' or ''Frequencies'', not both', fn);
  end
  if isempty(opts.threads)
    opts.threads = lpsd_default_threads();
  end
end

function pos = named_input(caller, fn, pos, given, at, shown, value)
  % A positional input (win, Jdes, Kdes, Kmin at place `at`) given by name:
  % into pos, extended with [] (the defaults) as far as needed; refused
  % where it is given twice.
  if given || (numel(pos) >= at && ~isempty(pos{at}))
    error(['zumka:' caller ':badOption'], ...
          '%s: ''%s'' is given twice (by place and by name, or twice by name)', fn, shown);
  end
  while numel(pos) < at
    pos{end + 1} = [];
  end
  pos{at} = value;
end

function foreign_option(caller, fn, name)
  % The option words of pwelch and scipy.signal.welch, and what to give
  % here instead.
  switch name
    case {'nfft', 'nperseg'}
      what = ['every frequency has a segment of its own length here (the longest at ' ...
              'the lowest frequency); ''Jdes'' sets the number of frequencies, ''Kdes'' ' ...
              'the averages wanted at each and ''Kmin'' the fewest at the lowest'];
    case 'noverlap'
      what = ['the overlap is a share of each frequency''s own segment: ''Overlap'' in ' ...
              'percent (''Overlap'', 50), or ''rov'' for the window''s recommended one'];
    case 'fs'
      what = sprintf('fs is the input after the data: %s(x, fs, ...)', fn);
    case 'scaling'
      what = ['the first output is the density, the third the power spectrum ' ...
              '(''Units'', ''psd'' or ''asd'' chooses what the plot shows)'];
    case {'return_onesided', 'onesided'}
      what = 'the estimates are one-sided, from 2 fs/nx up to fs/2';
    case 'axis'
      what = 'the channels are the columns (''Channels'', ''rows'' takes them in rows)';
    otherwise
      what = 'the frequencies run logarithmically from 2 fs/nx to fs/2; ''Jdes'' sets how many';
  end
  error(['zumka:' caller ':badOption'], '%s: ''%s'' is an option of the FFT estimators; %s', ...
        fn, name, what);
end

function unknown_option(caller, fn, name, names)
  listed = cellfun(@(c) ['''' c ''''], names, 'UniformOutput', false);
  listed = [strjoin(listed(1:end - 1), ', ') ' and ' listed{end}];
  near = near_option(name, names);
  hint = '';
  if ~isempty(near)
    hint = sprintf('; did you mean ''%s''?', near);
  end
  shown = name;
  if numel(shown) > 60
    shown = [shown(1:60) '...'];
  end
  error(['zumka:' caller ':badOption'], '%s: unknown option ''%s''%s (the options are %s)', ...
        fn, shown, hint, listed);
end

function near = near_option(name, names)
  % The option name a mistyped one is closest to: one it begins (three
  % letters or more), or one within two edits, letter case aside; '' if
  % none.  Names longer than any option are not compared.
  near = '';
  if ~ischar(name) || size(name, 1) ~= 1 || numel(name) > 20 || numel(name) < 3
    return;
  end
  s = lower(name);
  best = 3;
  for i = 1:numel(names)
    t = lower(names{i});
    if strncmp(t, s, numel(s))
      near = names{i};
      return;
    end
    d = edit_distance(s, t);
    if d < best
      best = d;
      near = names{i};
    end
  end
end

function tf = is_window_name(a)
  % A window name of the catalogue, 'Kaiser' or 'Flattop' (exact case).
  persistent valid
  if isempty(valid)
    valid = {};
    evalc('valid = [cellstr(zumka_specwin()); {''Kaiser''; ''Flattop''}];');
  end
  tf = ischar(a) && size(a, 1) == 1 && any(strcmp(a, valid));
end

function wrong_order(caller, fn, numbers, win)
  % The window is the first input after the data and fs; the numbers
  % (Jdes, Kdes, Kmin) follow it.
  if strcmp(caller, 'lpsd')
    data = 'x, fs';
  else
    data = 'x, y, fs';
  end
  if ischar(win)
    w = ['''' win ''''];
  elseif iscell(win) && numel(win) == 2 && ischar(win{1}) && isnumeric(win{2}) && isscalar(win{2})
    w = sprintf('{''%s'', %g}', win{1}, win{2});
  else
    w = 'win';
  end
  shown = '';
  for k = 1:numel(numbers)
    if isnumeric(numbers{k}) && isscalar(numbers{k})
      shown = [shown sprintf(', %g', numbers{k})];
    end
  end
  error(['zumka:' caller ':badOrder'], ...
        '%s: the window comes first after fs, then Jdes, Kdes and Kmin: %s(%s, %s%s)', ...
        fn, fn, data, w, shown);
end
