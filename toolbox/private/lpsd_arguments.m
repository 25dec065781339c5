function [pos, opts] = lpsd_arguments(caller, args)
% LPSD_ARGUMENTS  The inputs after the data and fs of zumka_lpsd,
% zumka_lcsd, zumka_ltfe and zumka_lcohere: up to four positional ones
% (win, Jdes, Kdes, Kmin) and the name/value options 'Threads',
% 'Progress', 'Detrend', 'Overlap', 'Confidence' and 'Fast'.
%
%   [pos, opts] = lpsd_arguments(caller, args)
%
% caller is the function's name without the zumka_ prefix ('lpsd'), used
% in the messages and the error identifiers (zumka:<caller>:<what>).
% Positional inputs run up to the first character argument where a number
% is expected (or, in the window's place, an option name); name/value
% pairs follow it.  opts has the fields threads (the count asked for, the
% default when none), progress, detrend ('none', 'mean' or 'linear'),
% overlap (a percentage, or 'rov' for the window's recommended overlap,
% which lpsd_estimate resolves), confidence, fast (true unless 'Fast',
% false) and fast_given (whether 'Fast' was given).

  fn = ['zumka_' caller];
  opts = struct('threads', [], 'progress', true, 'detrend', 'mean', 'overlap', 'rov', ...
                'confidence', 0.95, 'fast', true, 'fast_given', false);
  names = {'Threads', 'Progress', 'Detrend', 'Overlap', 'Confidence', 'Fast'};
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
    error(['zumka:' caller ':tooManyInputs'], ...
          '%s: at most four inputs (win, Jdes, Kdes, Kmin) may follow fs before the options', fn);
  end
  rest = args(first:end);
  if mod(numel(rest), 2) ~= 0
    error(['zumka:' caller ':badOption'], ...
          '%s: options come in name/value pairs (''Threads'', n, ''Overlap'', 50, ...)', fn);
  end
  for k = 1:2:numel(rest)
    name = rest{k};
    value = rest{k + 1};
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
        if ~ischar(value) || ~any(strcmpi(value, kinds))
          error(['zumka:' caller ':badDetrend'], ...
                '%s: ''Detrend'' must be ''none'', ''mean'' or ''linear''', fn);
        end
        opts.detrend = lower(value);
      case 'overlap'
        if ischar(value) && strcmpi(value, 'rov')
          opts.overlap = 'rov';
        elseif isnumeric(value) && isreal(value) && isscalar(value) && value >= 0 && value < 100
          opts.overlap = double(value);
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
      otherwise
        error(['zumka:' caller ':badOption'], ...
              '%s: unknown option ''%s'' (the options are ''Threads'', ''Progress'', ''Detrend'', ''Overlap'', ''Confidence'' and ''Fast'')', fn, name);
    end
  end
  if isempty(opts.threads)
    opts.threads = lpsd_default_threads();
  end
end
