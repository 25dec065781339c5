function opts = miir_options(args, me, defaults)
% MIIR_OPTIONS  Name/value options of the miir_ M functions.
%
%   opts = miir_options(args, me, defaults)
%
% args: the caller's varargin; me: the caller's name (for messages and the
% identifiers zumka:<me>:<what>); defaults: an n x 2 cell of option names
% (lower case) and default values.  Names match in any letter case.  The
% options 'name' and 'fs' are checked here: a char row of at most 51
% characters, and a real finite scalar.
  opts = cell2struct(defaults(:, 2), defaults(:, 1), 1);
  if mod(numel(args), 2) ~= 0
    error(['zumka:' me ':badOption'], '%s: options come in name/value pairs', me);
  end
  for k = 1:2:numel(args)
    name = args{k};
    if ~ischar(name) || ~any(strcmpi(name, defaults(:, 1)))
      if ischar(name), shown = ['''' name '''']; else, shown = sprintf('number %d', (k + 1) / 2); end
      error(['zumka:' me ':badOption'], '%s: unknown option %s (the options are %s)', me, shown, ...
            strjoin(cellfun(@(c) ['''' c ''''], defaults(:, 1).', 'UniformOutput', false), ', '));
    end
    opts.(lower(name)) = args{k + 1};
  end
  if isfield(opts, 'name')
    if ~ischar(opts.name) || (~isempty(opts.name) && size(opts.name, 1) ~= 1) || numel(opts.name) > 51
      error(['zumka:' me ':badName'], '%s: ''name'' must be a char row of at most 51 characters', me);
    end
  end
  if isfield(opts, 'fs')
    v = opts.fs;
    if ~isnumeric(v) || ~isreal(v) || ~isscalar(v) || ~isfinite(v) || abs(v) >= 2^31
      error(['zumka:' me ':badFs'], '%s: ''fs'' must be a real finite scalar within the 32-bit range', me);
    end
    opts.fs = full(double(v));
  end
end
