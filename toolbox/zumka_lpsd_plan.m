function [f, r, m, L] = zumka_lpsd_plan(nx, fs, Jdes, Kdes, Kmin, overlap, varargin)
% ZUMKA_LPSD_PLAN  Logarithmic frequency plan for zumka_lpsd_core.
%
%   [f, r, m, L] = zumka_lpsd_plan(nx, fs)
%   [f, r, m, L] = zumka_lpsd_plan(nx, fs, Jdes, Kdes, Kmin)
%   [f, r, m, L] = zumka_lpsd_plan(nx, fs, Jdes, Kdes, Kmin, overlap)
%   [f, r, m, L] = zumka_lpsd_plan(..., 'FrequencyRange', [fmin fmax])
%   [f, r, m, L] = zumka_lpsd_plan(nx, fs, [], Kdes, Kmin, overlap, 'Frequencies', fq)
%
% Plans Jdes frequencies (default 1000) for a record of nx samples taken at
% fs Hz.  Kdes (default 100) is the number of averages wished for, Kmin
% (default 2) the fewest a frequency may have.  overlap (default 0) is the
% overlap of consecutive segments in percent, 0 <= overlap < 100.  An empty
% argument takes its default.
%
%   f   the frequencies in Hz, log-spaced from fs*Kmin/nx to fs/2 (from
%       fmin to fmax with 'FrequencyRange', fs*Kmin/nx <= fmin < fmax <=
%       fs/2; g below is then log(fmax/fmin), the rest of the rule as it
%       is, so a narrow band of many frequencies takes the finest
%       resolutions the record allows; with 'Frequencies' the given fq, a
%       strictly increasing vector within fs*Kmin/nx .. fs/2, each asking
%       for the resolution of the mean log step to its neighbours (a single
%       frequency for Kdes averages), the rest of the rule as it is: the
%       resolution follows the spacing of the frequencies given)
%   r   the resolution of each frequency in Hz, r = fs ./ L
%   m   the bin of each frequency in a transform of length L, m = f ./ r
%       (fractional)
%   L   the segment length of each frequency in samples, an integer of at
%       least 1 (at most floor(nx/Kmin) without overlap)
%
% All four are Jdes x 1 columns.
%
% Averages.  With overlap ov = overlap/100 the segments of length L lie
% D = max(1, L*(1-ov)) samples apart (D not rounded): segment i starts at
% sample floor(i*D + 0.5), counted from 0 at the first sample, and a record
% of nx samples holds K = floor((nx - L)/D) + 1 of them.  Without overlap
% that is K = floor(nx/L) consecutive segments, as zumka_lpsd_core uses
% them.  Kdes and Kmin count these averages, so with overlap the same Kdes
% gives a frequency a longer segment (a finer resolution): Kdes averages
% take about Neq(Kdes) = 1 + (Kdes - 1)*(1 - ov) segment lengths of the
% record, Neq(K) = K without overlap.
%
% The resolution of frequency j is the one the log spacing asks for,
% rp = f*(exp(g/(Jdes-1)) - 1) with g = log(fs/2 / (fs*Kmin/nx)), where
% that is at least fs*Neq(Kdes)/nx (Kdes averages); below that the geometric
% mean of the two, as long as it is at least fs*Neq(Kmin)/nx; otherwise
% fs*Neq(Kmin)/nx.  Then r is capped at f and at fs/8 (fs/Lmax for records
% too short for segments of 8 samples with Kmin averages, Lmax as below):
% every segment holds at least 8 samples and every frequency lies at least
% about one bin above DC (m >= 8/8.5 where L >= 8), so that no window is
% too short to be one (a 1-sample Hanning window is 0, and gave NaN).  The
% cap binds only where the log spacing asks for a resolution as coarse as
% the frequency itself, i.e. for few frequencies over a wide range
% (Jdes = 12 on 1e5 samples); the plan keeps its Jdes frequencies and there
% the bins no longer touch.  L is fs/r rounded, kept within 1..Lmax so that
% every frequency has at least Kmin averages, and r and m follow from it.
% Lmax is floor(nx/Kmin) without overlap (for a Kmin that is not an
% integer that may hold only floor(Kmin) segments), and with overlap the
% longest segment that K above counts at least Kmin times.  The frequencies f do
% not depend on the overlap.
%
% f and r are proportional to fs and L and m do not depend on it, out to the
% ends of the double range: an fs beyond 2^256 (or below 2^-256) is planned
% as fs scaled by a power of two and scaled back, so that
% zumka_lpsd_plan(1000, 1e308) is finite.
%
% Refused, with identifiers zumka:lpsd_plan:<what>: an argument that is not
% a real finite scalar (badNx, badFs, badJdes, badKdes, badKmin,
% badOverlap); nx not a positive integer or more than 2^53 (badNx); fs not
% positive, or so small that fs*Kmin/nx or fs/L falls below realmin (badFs);
% Jdes not an integer of at least 2, or a given Jdes of more than nx, one
% frequency per sample (badJdes); Kmin below 1 (badKmin), Kdes below Kmin
% (badKdes); nx not above 2*Kmin (shortRecord); overlap outside [0, 100)
% (badOverlap); a plan of more than the machine's memory, about 80 bytes per
% frequency (tooLarge); a 'FrequencyRange' that is not two increasing
% positive numbers within fs*Kmin/nx .. fs/2 (badRange); more than six
% inputs before the options, or an option other than 'FrequencyRange'
% (usage).
%
% Example:
%   x = randn(1e5, 1); fs = 1000;
%   [f, r, m, L] = zumka_lpsd_plan(numel(x), fs, 200);
%   win = zumka_specwin('Hanning', 1);
%   [P, Pxx, enbw] = zumka_lpsd_core(x, fs, f, r, m, L, win);
%   % the same frequencies with 50 % overlapped segments, each longer:
%   [f, r, m, L] = zumka_lpsd_plan(numel(x), fs, 200, [], [], 50);
%
% See also ZUMKA_LPSD, ZUMKA_LPSD_CORE, ZUMKA_SPECWIN.

  range = [0 0];   % the defaults of both ends
  fq = [];
  if nargin > 6 && numel(varargin) == 2 && ischar(varargin{1}) && strcmpi(varargin{1}, 'Frequencies')
    fq = varargin{2};
    if ~isnumeric(fq) || ~isreal(fq) || isempty(fq) || ~isvector(fq) || ~all(isfinite(fq(:)))
      error('zumka:lpsd_plan:badRange', ...
            'zumka_lpsd_plan: ''Frequencies'' must be a non-empty vector of finite frequencies in Hz');
    end
    if nargin >= 3 && ~isempty(Jdes)
      error('zumka:lpsd_plan:badJdes', ...
            'zumka_lpsd_plan: give Jdes or ''Frequencies'', not both (the frequencies are numel(fq))');
    end
  elseif nargin > 6
    if numel(varargin) ~= 2 || ~ischar(varargin{1}) || ~strcmpi(varargin{1}, 'FrequencyRange')
      error('zumka:lpsd_plan:usage', ...
            'zumka_lpsd_plan: usage [f, r, m, L] = zumka_lpsd_plan(nx, fs, Jdes, Kdes, Kmin, overlap, ''FrequencyRange'', [fmin fmax]) (or ''Frequencies'', fq)');
    end
    range = varargin{2};
    if ~isnumeric(range) || ~isreal(range) || numel(range) ~= 2 || ~all(isfinite(range(:))) || ...
       ~(range(1) > 0 && range(2) > range(1))
      error('zumka:lpsd_plan:badRange', ...
            'zumka_lpsd_plan: ''FrequencyRange'' must be [fmin fmax], two finite frequencies in Hz with 0 < fmin < fmax');
    end
    range = full(double(range(:).'));
  end
  if nargin < 2
    error('zumka:lpsd_plan:usage', 'zumka_lpsd_plan: usage [f, r, m, L] = zumka_lpsd_plan(nx, fs, Jdes, Kdes, Kmin, overlap)');
  end
  given = nargin >= 3 && ~isempty(Jdes);
  if ~given, Jdes = 1000; end
  if nargin < 4 || isempty(Kdes), Kdes = 100; end
  if nargin < 5 || isempty(Kmin), Kmin = 2; end
  if nargin < 6 || isempty(overlap), overlap = 0; end

  check_scalar(nx, 'nx');
  check_scalar(fs, 'fs');
  check_scalar(Jdes, 'Jdes');
  check_scalar(Kdes, 'Kdes');
  check_scalar(Kmin, 'Kmin');
  check_scalar(overlap, 'overlap');
  nx = full(double(nx)); fs = full(double(fs));
  Jdes = full(double(Jdes)); Kdes = full(double(Kdes)); Kmin = full(double(Kmin));
  overlap = full(double(overlap));
  if nx ~= fix(nx) || nx < 1
    error('zumka:lpsd_plan:badNx', 'zumka_lpsd_plan: nx must be a positive integer');
  end
  if nx > flintmax
    error('zumka:lpsd_plan:badNx', ...
          'zumka_lpsd_plan: nx = %g is more than 2^53, the largest count of samples a double holds exactly', nx);
  end
  if ~(fs > 0)
    error('zumka:lpsd_plan:badFs', 'zumka_lpsd_plan: fs must be positive');
  end
  if Jdes ~= fix(Jdes) || Jdes < 2
    error('zumka:lpsd_plan:badJdes', 'zumka_lpsd_plan: Jdes must be an integer of at least 2');
  end
  if given && Jdes > nx
    error('zumka:lpsd_plan:badJdes', ...
          'zumka_lpsd_plan: Jdes must be at most nx = %d (one frequency per sample of the record; Jdes = %d was given)', ...
          nx, Jdes);
  end
  if ~(Kmin >= 1)
    error('zumka:lpsd_plan:badKmin', 'zumka_lpsd_plan: Kmin must be at least 1');
  end
  if ~(Kdes >= Kmin)
    error('zumka:lpsd_plan:badKdes', 'zumka_lpsd_plan: Kdes must be at least Kmin');
  end
  if ~(nx > 2 * Kmin)
    error('zumka:lpsd_plan:shortRecord', 'zumka_lpsd_plan: nx must exceed 2*Kmin (the lowest frequency fs*Kmin/nx must lie below fs/2)');
  end

  if ~(overlap >= 0 && overlap < 100)
    error('zumka:lpsd_plan:badOverlap', 'zumka_lpsd_plan: overlap must be a percentage in [0, 100)');
  end
  check_memory(Jdes);

  try
    % The arithmetic is the LPSD library's (the plug-in's 'plan' form; an
    % empty Jdes is the default, which may exceed nx).
    J = Jdes;
    if ~given, J = []; end
    if ~isempty(fq)
      [f, r, m, L] = zumka_lpsd_core('plan_at', nx, fs, full(double(fq(:))), Kdes, Kmin, overlap);
      return;
    end
    [f, r, m, L] = zumka_lpsd_core('plan', nx, fs, J, Kdes, Kmin, overlap, range(1), range(2));
  catch err
    switch err.identifier
      case 'zumka:lpsd_core:badFs'
        % fs outside 2^-256..2^256 is planned scaled by a power of two;
        % refused where the lowest frequency or a resolution underflows
        error('zumka:lpsd_plan:badFs', ...
              ['zumka_lpsd_plan: fs = %g is too small: the lowest frequency fs*Kmin/nx = %g or the ' ...
               'resolution fs/L would lie below the smallest normal double (%g)'], fs, fs * Kmin / nx, realmin);
      case 'zumka:lpsd_core:badRange'
        if ~isempty(fq)
          error('zumka:lpsd_plan:badRange', ...
                ['zumka_lpsd_plan: ''Frequencies'' must rise strictly and lie within fs*Kmin/nx = %g ' ...
                 'to fs/2 = %g Hz (the lowest frequency with Kmin averages of the record, and Nyquist)'], ...
                fs * Kmin / nx, fs / 2);
        end
        error('zumka:lpsd_plan:badRange', ...
              ['zumka_lpsd_plan: ''FrequencyRange'' [%g %g] must lie within fs*Kmin/nx = %g to ' ...
               'fs/2 = %g Hz (the lowest frequency with Kmin averages of the record, and Nyquist)'], ...
              range(1), range(2), fs * Kmin / nx, fs / 2);
      case {'Octave:bad-alloc', 'MATLAB:nomem', 'zumka:lpsd_core:tooLarge'}
        error('zumka:lpsd_plan:tooLarge', ...
              'zumka_lpsd_plan: out of memory for a plan of Jdes = %d frequencies (about %s)', ...
              Jdes, gigabytes(plan_bytes(Jdes)));
    end
    rethrow(err);
  end
end

function bytes = plan_bytes(Jdes)
  % The working storage of a plan: about ten doubles per frequency at the
  % peak (the four outputs, j, rp and the temporaries of the expressions).
  bytes = 80 * Jdes;
end

function check_memory(Jdes)
  % A plan larger than the machine's memory is refused before any of it is
  % made (asking for it could end the session instead of the call).
  bytes = plan_bytes(Jdes);
  if bytes < 2^30
    return;               % small plans need no look at the machine
  end
  have = physical_memory();
  if have > 0 && bytes > have
    error('zumka:lpsd_plan:tooLarge', ...
          'zumka_lpsd_plan: a plan of Jdes = %d frequencies needs about %s, more than the %s of memory of this machine', ...
          Jdes, gigabytes(bytes), gigabytes(have));
  end
end

function have = physical_memory()
  % Bytes of physical memory, 0 when they cannot be found out.
  have = 0;
  try
    if exist('OCTAVE_VERSION', 'builtin') ~= 0 || ispc()
      [~, sys] = memory();
      have = double(sys.PhysicalMemory.Total);
    else
      fid = fopen('/proc/meminfo', 'r');
      if fid >= 0
        text = fread(fid, [1, Inf], '*char');
        fclose(fid);
        kb = regexp(text, 'MemTotal:\s*(\d+)\s*kB', 'tokens', 'once');
        if ~isempty(kb)
          have = 1024 * str2double(kb{1});
        end
      end
    end
  catch
    have = 0;
  end
  if ~(isscalar(have) && isfinite(have) && have > 0)
    have = 0;
  end
end

function s = gigabytes(bytes)
  s = sprintf('%.3g GB', bytes / 1e9);
end

function check_scalar(v, name)
  if ~isnumeric(v) || ~isreal(v) || ~isscalar(v) || ~isfinite(v)
    error(['zumka:lpsd_plan:bad' upper(name(1)) name(2:end)], 'zumka_lpsd_plan: %s must be a real finite scalar', name);
  end
end

%!test
%! % Log-spaced from fs Kmin / nx to fs / 2, r = fs / L, m = f / r.
%! [f, r, m, L] = zumka_lpsd_plan(100000, 1000, 200);
%! assert(size(f), [200 1]);
%! assert(f(1), 1000 * 2 / 100000, 1e-12);
%! assert(f(end), 500, 1e-9);
%! d = diff(log(f)); assert(d, d(1) * ones(199, 1), 1e-9);
%! assert(L, round(L)); assert(all(L >= 1 & L <= 100000));
%! assert(r, 1000 ./ L); assert(m, f ./ r);
%! assert(all(floor(100000 ./ L) >= 2));
%!error id=zumka:lpsd_plan:usage zumka_lpsd_plan(100)
%!error id=zumka:lpsd_plan:badNx zumka_lpsd_plan(100.5, 1000)
%!error id=zumka:lpsd_plan:badFs zumka_lpsd_plan(100, 0)
%!error id=zumka:lpsd_plan:badJdes zumka_lpsd_plan(100, 1000, 1)
%!error id=zumka:lpsd_plan:badKdes zumka_lpsd_plan(100, 1000, 10, 1, 2)
%!error id=zumka:lpsd_plan:shortRecord zumka_lpsd_plan(4, 1000)
%!test
%! % fs at the top of the range: finite, the segment lengths of any other fs.
%! [f, r, m, L] = zumka_lpsd_plan(1000, 1e308);
%! [~, ~, ~, L10] = zumka_lpsd_plan(1000, 10);
%! assert(all(isfinite([f; r; m])) && isequal(L, L10));
%!error id=zumka:lpsd_plan:badJdes zumka_lpsd_plan(1000, 10, 1e12)
