function S = zumka_lpsd_feed(S, block, varargin)
% ZUMKA_LPSD_FEED  Feeds the next block of a record to a spectrum state.
%
%   S = zumka_lpsd_feed(S, block)
%   S = zumka_lpsd_feed(S, block, 'Progress', false)
%
% S is a state of zumka_lpsd_open (or of zumka_lpsd_feed, zumka_lpsd_merge),
% block the samples that follow the last ones fed: a vector for one
% channel, or a matrix of S's NumChannels columns (one row per sample); any
% number of rows, from none to the rest of the record; single or integer
% samples are taken as doubles. The new state is returned; a block that
% is refused leaves S as it was (the caller's S is never changed).
% Ctrl-C stops a long block: S is then the state before it. A block that
% takes more than two seconds shows a progress line every five
% ('Progress', true, the default; false for none).
%
% Example:
%   S = zumka_lpsd_open(1000, 1e6);
%   for k = 1:100, S = zumka_lpsd_feed(S, randn(1e4, 1)); end
%   [Pxx, f] = zumka_lpsd_result(S);
%
% Errors: zumka:lpsd_feed:badState (no state, or a state of another plan),
% zumka:lpsd_feed:badBlock (complex, not numeric, or the wrong number of
% channels), zumka:lpsd_feed:badOption ('Progress' not true or false, or
% another option).
%
% See also zumka_lpsd_open, zumka_lpsd_result, zumka_lpsd_merge.
  lpsd_stream_check('lpsd_feed', S, 'S');
  progress = true;
  if ~isempty(varargin)
    if numel(varargin) ~= 2 || ~ischar(varargin{1}) || ~strcmpi(varargin{1}, 'Progress') || ...
       ~(islogical(varargin{2}) || isnumeric(varargin{2})) || ~isscalar(varargin{2}) || ...
       ~any(double(varargin{2}) == [0 1])
      error('zumka:lpsd_feed:badOption', ...
            'zumka_lpsd_feed: the one option is ''Progress'', true or false');
    end
    progress = logical(varargin{2});
  end
  if ~(isnumeric(block) || islogical(block)) || ~isreal(block) || ndims(block) > 2
    error('zumka:lpsd_feed:badBlock', 'zumka_lpsd_feed: block must be a real numeric vector or matrix of samples');
  end
  if isvector(block) && S.channels == 1
    block = block(:);
  end
  if size(block, 2) ~= S.channels && ~isempty(block)
    error('zumka:lpsd_feed:badBlock', ...
          'zumka_lpsd_feed: block has %d columns; the state takes %d channels, one per column', ...
          size(block, 2), S.channels);
  end
  if isempty(block)
    return;
  end
  block = full(double(block));
  try
    kept = [];
    if isfield(S, 'kernels'), kept = S.kernels; end
    T = S;
    if progress   % plain lines, as in a log: the plan's frequencies done
      T.core.progress = 'zumka_lpsd_feed';
      T.core.progress_to = 'lines';
    end
    state = lpsd_stream_core(T, 'stream_feed', block, S.state, kept);
  catch err
    error(regexprep(err.identifier, '^zumka:l[pc]sd_core:', 'zumka:lpsd_feed:'), '%s', ...
          regexprep(err.message, '^zumka_l[pc]sd_core: ### ', 'zumka_lpsd_feed: '));
  end
  S.state = state;
  S.fed = S.fed + size(block, 1);
end

%!test
%! % One sample at a time and the whole record at once: the same state.
%! randn('state', 3); x = randn(300, 1);
%! A = zumka_lpsd_open(10, 300, 'Hanning', 10, 'Overlap', 50);
%! B = zumka_lpsd_feed(A, x);
%! for k = 1:300, A = zumka_lpsd_feed(A, x(k)); end
%! assert(isequal(A.state, B.state) && A.fed == 300);
%!test
%! % 'Progress' changes no bit of the state.
%! randn('state', 4); x = randn(500, 1);
%! A = zumka_lpsd_open(10, 500);
%! B = zumka_lpsd_feed(A, x, 'Progress', false);
%! C = zumka_lpsd_feed(A, x);
%! assert(isequal(B.state, C.state));
%!error id=zumka:lpsd_feed:badOption zumka_lpsd_feed(zumka_lpsd_open(10, 100), ones(5, 1), 'Progress', 2)
%!error id=zumka:lpsd_feed:badOption zumka_lpsd_feed(zumka_lpsd_open(10, 100), ones(5, 1), 'Threads', 2)
%!error id=zumka:lpsd_feed:badBlock zumka_lpsd_feed(zumka_lpsd_open(10, 100), ones(5, 2))
%!error id=zumka:lpsd_feed:badState zumka_lpsd_feed(struct('a', 1), ones(5, 1))
