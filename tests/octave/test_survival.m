% Hostile input and long loops against the five plug-ins in Octave.
%
% Every call of the table must end either in an error of the plug-in's own
% ("### ..." or one of the documented texts) or in a well-formed result;
% Octave must survive all of them.  Then 10 000 ordinary calls of each
% plug-in (and a few thousand refused ones) must not grow the resident
% memory of the process beyond noise.
zt('begin', 'survival');

% ------------------------------------------------------------------ helpers

% Calls fn with nout outputs, the console captured.  r.threw and r.msg
% tell how it ended, r.out holds the outputs.
function r = attempt(fn, nout)
  r = struct('threw', false, 'msg', '', 'out', {cell(1, nout)});
  try
    if nout == 0
      evalc('fn();');
    else
      out = cell(1, nout);
      evalc('[out{:}] = fn();');
      r.out = out;
    end
  catch err
    r.threw = true;
    r.msg = err.message;
  end
end

% An error the plug-ins raise themselves (Octave puts the plug-in's name
% in front of the text).
function ok = own_error(msg)
  documented = {'###', 'invalid inputs', 'invalid outputs', 'Above field is empty!', ...
                'the number of denominator coefficients must be greater than'};
  ok = any(cellfun(@(t) ~isempty(strfind(msg, t)), documented));
end

% One hostile call: its ending is checked, and a problem is reported with
% the call's description.  `check` tells what is wrong with the outputs of
% a call that returned ('' when nothing).
function survive(label, fn, args, nout, check)
  r = attempt(@() fn(args{:}), nout);
  if r.threw
    ok = own_error(r.msg);
    why = ['error not raised by the plug-in: ' r.msg];
  else
    why = check(args, nout, r.out);
    ok = isempty(why);
  end
  if ~ok
    fprintf('   %s\n', why);
  end
  zt('check', ok, label);
end

% Resident memory of this process in MB.
function mb = rss_mb()
  s = fileread('/proc/self/status');
  t = regexp(s, 'VmRSS:\s*(\d+)\s*kB', 'tokens', 'once');
  mb = str2double(t{1}) / 1024;
end

% Runs v = step(i) n times (each call's console captured) after a warm-up
% of 200 calls and checks that the resident memory grows by less than
% `limit` MB.
function loop_memory(label, step, n, limit)
  for i = 1:200
    evalc('v = step(i);');
  end
  before = rss_mb();
  for i = 1:n
    evalc('v = step(i);');
  end
  grown = rss_mb() - before;
  fprintf('   %s: %d calls, resident memory %+.1f MB\n', label, n, grown);
  zt('check', grown < limit, sprintf('%s: memory grew by %.1f MB', label, grown));
end

% Outputs of the window generator: the name list or an 11-field window.
function why = specwin_result(args, nout, out)
  why = '';
  fields = {'name'; 'alpha'; 'psll'; 'rov'; 'nenbw'; 'w3db'; 'flatness'; 'ws'; 'ws2'; 'nfft'; 'win'};
  if nout ~= 1 || numel(args) == 1
    why = sprintf('returned with %d outputs and %d inputs', nout, numel(args));
  elseif isempty(args)
    if ~(ischar(out{1}) && isequal(size(out{1}), [31 11]))
      why = 'the name list is not a 31 x 11 char matrix';
    end
  else
    w = out{1};
    if ~(isstruct(w) && isequal(size(w), [1 1]) && isequal(fieldnames(w), fields))
      why = 'not a 1 x 1 window structure of 11 fields';
    elseif ~(ischar(w.name) && isa(w.win, 'double') && isequal(size(w.win), [1 w.nfft]) && w.nfft >= 1)
      why = 'win is not a 1 x nfft double row';
    end
  end
end

% Outputs of the LPSD core: three nf x 1 double columns (7 inputs, or 8
% with the thread count).
function why = lpsd_result(args, nout, out)
  why = '';
  if nout ~= 3 || (numel(args) ~= 7 && numel(args) ~= 8)
    why = sprintf('returned with %d outputs and %d inputs', nout, numel(args));
    return;
  end
  nf = numel(args{3});
  for o = 1:3
    if ~(isa(out{o}, 'double') && isreal(out{o}) && isequal(size(out{o}), [nf 1]))
      why = sprintf('output %d is not an nf x 1 double column', o);
    end
  end
end

% Outputs of the multi-channel core: S and Sxx nf x C x C (real nf x 1 for
% one channel, complex otherwise), enbw nf x 1.
function why = lcsd_result(args, nout, out)
  why = '';
  if nout ~= 3 || (numel(args) ~= 7 && numel(args) ~= 8)
    why = sprintf('returned with %d outputs and %d inputs', nout, numel(args));
    return;
  end
  nf = numel(args{3});
  C = size(args{1}, 2);
  for o = 1:2
    v = out{o};
    if ~(isa(v, 'double') && size(v, 1) == nf && size(v, 2) == C && size(v, 3) == C && ndims(v) <= 3)
      why = sprintf('output %d is not an nf x C x C double array', o);
    elseif C == 1 && ~isreal(v)
      why = sprintf('output %d is complex for one channel', o);
    end
  end
  if ~(isa(out{3}, 'double') && isreal(out{3}) && isequal(size(out{3}), [nf 1]))
    why = 'enbw is not an nf x 1 double column';
  end
end

% Outputs of the multi-channel core with listed pairs: nf x P.
function why = lcsd_pairs_result(args, nout, out)
  why = '';
  nf = numel(args{3});
  P = size(args{9}.pairs, 1);
  for o = 1:2
    if ~(isa(out{o}, 'double') && isequal(size(out{o}), [nf P]))
      why = sprintf('output %d is not an nf x P double array', o);
    end
  end
end

% Outputs of the filters: the 8-field structure and ndata x 1 data.
function why = iir_result(args, nout, out)
  why = '';
  fields = {'name'; 'fs'; 'ntaps'; 'a'; 'b'; 'gain'; 'histin'; 'histout'};
  if nout ~= 2 || numel(args) ~= 3
    why = sprintf('returned with %d outputs and %d inputs', nout, numel(args));
    return;
  end
  f = out{1};
  if ~(isstruct(f) && isequal(size(f), [1 1]) && isequal(fieldnames(f), fields))
    why = 'not a 1 x 1 filter structure of 8 fields';
  elseif ~(f.ntaps >= 1 && f.ntaps <= 40 && numel(f.b) == f.ntaps && f.b(1) == 1 && ...
           numel(f.a) >= 1 && numel(f.a) <= f.ntaps && numel(f.histin) == numel(f.a) - 1 && ...
           numel(f.histout) == f.ntaps - 1)
    why = 'the filter fields have the wrong sizes';
  elseif ~(isa(out{2}, 'double') && isequal(size(out{2}), [fix(real(double(args{3}(1)))) 1]))
    why = 'dataout is not an ndata x 1 column';
  end
end

% ------------------------------------------------------------ the plug-ins

plugins = {'zumka_specwin', 'zumka_lpsd_core', 'zumka_lcsd_core', 'miir_filter', 'miir_filtfilt'};
for p = 1:numel(plugins)
  zt('check', exist(plugins{p}) == 3, [plugins{p} ' is built as a MEX file']);
end

% --------------------------------------------------------- hostile values

% What a user may type where a number, a string or a structure belongs.
% The third column marks values that are valid but too long as a window
% length (they would ask for gigabytes).
hostile = {
  '[]',                 [],                     false
  'zeros(1, 0)',        zeros(1, 0),            false
  'zeros(0, 3)',        zeros(0, 3),            false
  '0',                  0,                      false
  '-1',                 -1,                     false
  '1',                  1,                      false
  '10.9',               10.9,                   false
  '-3.7',               -3.7,                   false
  'NaN',                NaN,                    false
  'NA',                 NA,                     false
  'Inf',                Inf,                    false
  '-Inf',               -Inf,                   false
  '1e300',              1e300,                  false
  '-1e300',             -1e300,                 false
  'realmax',            realmax,                false
  'eps(0)',             eps(0),                 false
  '2^31 - 1',           2^31 - 1,               true
  '2^31',               2^31,                   false
  '-2^31 - 1',          -2^31 - 1,              false
  '2^32',               2^32,                   false
  '[1 2 3]',            [1 2 3],                false
  '[NaN 1 2]',          [NaN 1 2],              false
  'rand(1, 1e5)',       rand(1, 1e5),           false
  'ones(300, 300)',     ones(300, 300),         false
  'int32(5)',           int32(5),               false
  'int32(-5)',          int32(-5),              false
  'int32([4 4 4])',     int32([4 4 4]),         false
  'single(4)',          single(4),              false
  'single(NaN)',        single(NaN),            false
  'uint8(200)',         uint8(200),             false
  'int8([1 2 3])',      int8([1 2 3]),          false
  'int64(9e18)',        int64(9e18),            false
  'true',               true,                   false
  '[true false]',       [true false],           false
  '3 + 4i',             3 + 4i,                 false
  'complex(4, 0)',      complex(4, 0),          false
  '[1 2 3] + 1i',       [1 2 3] + 1i,           false
  'sparse(4)',          sparse(4),              false
  'sparse(1, 10)',      sparse(1, 10),          false
  '''''',               '',                     false
  '''x''',              'x',                    false
  '''Hanning''',        'Hanning',              false
  '''Kaiser''',         'Kaiser',               false
  '''Flattop''',        'Flattop',              false
  '''kaiser''',         'kaiser',               false
  'repmat(''a'', 1, 51)',   repmat('a', 1, 51),   false
  'repmat(''a'', 1, 52)',   repmat('a', 1, 52),   false
  'repmat(''a'', 1, 99)',   repmat('a', 1, 99),   false
  'repmat(''a'', 1, 100)',  repmat('a', 1, 100),  false
  'repmat(''a'', 1, 1000)', repmat('a', 1, 1000), false
  '[''ab''; ''cd'']',   ['ab'; 'cd'],           false
  '[''Han'' 0 ''ning'']', ['Han' char(0) 'ning'], false
  '{}',                 {},                     false
  '{1}',                {1},                    false
  '{''Hanning''}',      {'Hanning'},            false
  '{1, ''a'', []}',     {1, 'a', []},           false
  'struct()',           struct(),               false
  'struct(''a'', {})',  struct('a', {}),        false
  'struct(''a'', {1, 2})', struct('a', {1, 2}), false
  '@sin',               @sin,                   false
};
nh = size(hostile, 1);

% Replaces argument k of a call by every hostile value in turn.
function hostile_args(name, fn, args, nout, check, hostile, skip_big_at)
  for k = 1:numel(args)
    for h = 1:size(hostile, 1)
      if hostile{h, 3} && any(k == skip_big_at)
        continue;
      end
      a = args;
      a{k} = hostile{h, 2};
      survive(sprintf('%s: argument %d = %s', name, k, hostile{h, 1}), fn, a, nout, check);
    end
  end
end

% Replaces field f of a structure by every hostile value, then removes it
% (fewer fields), adds fields, and makes structure arrays of 0 and 2 elements.
function hostile_fields(name, fn, args, k, nout, check, hostile)
  s = args{k};
  names = fieldnames(s);
  for f = 1:numel(names)
    for h = 1:size(hostile, 1)
      t = s;
      t.(names{f}) = hostile{h, 2};
      a = args;
      a{k} = t;
      survive(sprintf('%s: %s = %s', name, names{f}, hostile{h, 1}), fn, a, nout, check);
    end
    a = args;
    a{k} = rmfield(s, names{f});
    survive(sprintf('%s: without %s', name, names{f}), fn, a, nout, check);
    t = s;
    t(2).(names{f}) = s.(names{f});       % the second element has only this field set
    a{k} = t;
    survive(sprintf('%s: 1 x 2 with only %s in element 2', name, names{f}), fn, a, nout, check);
  end
  for extra = 1:2
    t = s;
    for e = 1:extra
      t.(sprintf('extra%d', e)) = e;
    end
    a = args;
    a{k} = t;
    survive(sprintf('%s: %d extra fields', name, extra), fn, a, nout, check);
  end
  empties = {repmat(s, 0, 0), repmat(s, 1, 0), [s s], [s; s]};
  for e = 1:numel(empties)
    a = args;
    a{k} = empties{e};
    survive(sprintf('%s: %d x %d structure array', name, size(empties{e})), fn, a, nout, check);
  end
end

% Every count of inputs 0..9 with every count of outputs 0..4.
function hostile_counts(name, fn, args, check)
  for nin = 0:9
    a = cell(1, nin);
    for i = 1:nin
      if i <= numel(args)
        a{i} = args{i};
      else
        a{i} = 0;
      end
    end
    for nout = 0:4
      survive(sprintf('%s: %d inputs, %d outputs', name, nin, nout), fn, a, nout, check);
    end
  end
end

% ---------------------------------------------------------- zumka_specwin

specwin = @(varargin) zumka_specwin(varargin{:});
hostile_counts('zumka_specwin', specwin, {'Hanning', 64, 100}, @specwin_result);
hostile_args('zumka_specwin', specwin, {'Hanning', 64}, 1, @specwin_result, hostile, 2);
hostile_args('zumka_specwin Kaiser', specwin, {'Kaiser', 64, 150}, 1, @specwin_result, hostile, 2);
hostile_args('zumka_specwin Flattop', specwin, {'Flattop', 64, 90}, 1, @specwin_result, hostile, 2);

% -------------------------------------------------------- zumka_lpsd_core

randn('seed', 7);
x = randn(1000, 1);
fs = 100;
L = [1000 600 400 250 100 40 16 7];
m = [1.5 2 3.25 4 10 5.5 3 2];
r = fs ./ L;
f = m .* r;
win = zumka_specwin('Hanning', 16);
lpsd_args = {x, fs, f, r, m, L, win};
lpsd = @(varargin) zumka_lpsd_core(varargin{:});
hostile_counts('zumka_lpsd_core', lpsd, lpsd_args, @lpsd_result);
hostile_args('zumka_lpsd_core', lpsd, lpsd_args, 3, @lpsd_result, hostile, []);
hostile_fields('zumka_lpsd_core window', lpsd, lpsd_args, 7, 3, @lpsd_result, hostile);
% The thread count, every hostile value and the edges of its range.
for h = 1:size(hostile, 1)
  survive(sprintf('zumka_lpsd_core: nthreads = %s', hostile{h, 1}), lpsd, [lpsd_args, hostile(h, 2)], 3, @lpsd_result);
end
for v = {0, 1, 8, 9, 1024, 1025, -1, 2.5, NaN, Inf, 2^31, -0}
  survive(sprintf('zumka_lpsd_core: nthreads = %g', v{1}), lpsd, [lpsd_args, v], 3, @lpsd_result);
end
% One plan entry at an edge.
plan_values = {0, 0.49, -1, 1000.5, 1001, NaN, Inf, -Inf, 1e300, 2^31};
for v = 1:numel(plan_values)
  for k = [5 6]
    a = lpsd_args;
    a{k}(3) = plan_values{v};
    survive(sprintf('zumka_lpsd_core: %s(3) = %g', 'mL'(k - 4), plan_values{v}), lpsd, a, 3, @lpsd_result);
  end
end
a = lpsd_args;
a{6} = L(1:end-1);
survive('zumka_lpsd_core: L shorter than f', lpsd, a, 3, @lpsd_result);
a = lpsd_args;
a{7}.name = 'Kaiser';
a{7}.psll = 20;
survive('zumka_lpsd_core: Kaiser window at 20 dB', lpsd, a, 3, @lpsd_result);

% -------------------------------------------------------- zumka_lcsd_core

X = [x, 0.5 * x + randn(1000, 1), randn(1000, 1)];
lcsd_args = {X, fs, f, r, m, L, win};
lcsd = @(varargin) zumka_lcsd_core(varargin{:});
hostile_counts('zumka_lcsd_core', lcsd, lcsd_args, @lcsd_result);
hostile_args('zumka_lcsd_core', lcsd, lcsd_args, 3, @lcsd_result, hostile, []);
hostile_fields('zumka_lcsd_core window', lcsd, lcsd_args, 7, 3, @lcsd_result, hostile);
for h = 1:size(hostile, 1)
  survive(sprintf('zumka_lcsd_core: nthreads = %s', hostile{h, 1}), lcsd, [lcsd_args, hostile(h, 2)], 3, @lcsd_result);
end
% Data of every shape a user may hand over: empty, one channel, a row,
% N-d, more channels than samples, channels of NaN and Inf.
shapes = {'zeros(1000, 0)', zeros(1000, 0); 'x', x; 'x.''', x.'; 'ones(1000, 1, 2)', ones(1000, 1, 2); ...
          'X(:, [1 1])', X(:, [1 1]); 'randn(20, 50)', randn(20, 50); '[X NaN(1000, 1)]', [X NaN(1000, 1)]; ...
          '[X Inf(1000, 1)]', [X Inf(1000, 1)]; 'sparse(X)', sparse(X); 'int16(X)', int16(X)};
for k = 1:size(shapes, 1)
  survive(sprintf('zumka_lcsd_core: X = %s', shapes{k, 1}), lcsd, [{shapes{k, 2}}, lcsd_args(2:end)], 3, @lcsd_result);
end
% Outputs beyond memory: 30000 channels of one sample.
survive('zumka_lcsd_core: 3000 x 30000 x 30000 outputs', lcsd, ...
        {ones(1, 30000), fs, 1:3000, 1:3000, zeros(1, 3000), ones(1, 3000), win}, 3, @lcsd_result);
% A row read as 1e5 channels: no frequencies (nothing to compute, no
% storage), one frequency (the sums of every pair beyond memory), and one
% frequency for listed pairs (storage in the pairs).
survive('zumka_lcsd_core: 1e5 channels, no frequencies', lcsd, ...
        {zeros(1, 1e5), fs, [], [], [], [], win}, 3, @lcsd_result);
survive('zumka_lcsd_core: 1e5 channels, one frequency', lcsd, ...
        {zeros(1, 1e5), fs, 1, 1, 0, 1, win}, 3, @lcsd_result);
survive('zumka_lcsd_core: 1e5 channels, their own spectra', lcsd, ...
        {zeros(1, 1e5), fs, 1, 1, 0, 1, win, 2, struct('pairs', [(1:1e5)', (1:1e5)'])}, 3, ...
        @lcsd_pairs_result);
survive('zumka_lcsd_core: pairs beyond the channels', lcsd, ...
        {X, fs, f, r, m, L, win, 2, struct('pairs', [1 4])}, 3, @lcsd_pairs_result);

% ------------------------------------------------ miir_filter, miir_filtfilt

flt = struct('name', 'test', 'fs', 16384, 'ntaps', 3, 'a', [0.2 0.4 0.2], 'b', [1 -0.6 0.2], ...
             'gain', 1, 'histin', [0 0], 'histout', [0 0]);
xin = randn(100, 1);
iir_args = {flt, xin, 100};
for name = {'miir_filter', 'miir_filtfilt'}
  fn = str2func(name{1});
  g = @(varargin) fn(varargin{:});
  hostile_counts(name{1}, g, iir_args, @iir_result);
  hostile_args(name{1}, g, iir_args, 2, @iir_result, hostile, []);
  hostile_fields([name{1} ' filter'], g, iir_args, 1, 2, @iir_result, hostile);
  edge = {'ntaps', 0; 'ntaps', 41; 'ntaps', 3.9; 'ntaps', 2; 'a', [1 2 3 4]; 'a', [1 2]; ...
          'histin', 1; 'histout', 1; 'b', [1 2]; 'name', repmat('n', 1, 52); 'name', 7};
  for e = 1:size(edge, 1)
    a = iir_args;
    a{1}.(edge{e, 1}) = edge{e, 2};
    survive(sprintf('%s: %s = %s', name{1}, edge{e, 1}, disp(edge{e, 2})), g, a, 2, @iir_result);
  end
  for nd = {-1, 101, 1e10, 2^31 - 1, NaN}
    survive(sprintf('%s: ndata = %g with 100 values', name{1}, nd{1}), g, {flt, xin, nd{1}}, 2, @iir_result);
  end
  % The returned structure of a one-tap filter (empty histories) goes back in.
  one = struct('name', 'gain', 'fs', 1, 'ntaps', 1, 'a', 2, 'b', 1, 'gain', 1, ...
               'histin', zeros(1, 0), 'histout', zeros(1, 0));
  [o1, y1] = fn(one, xin, 100);
  survive([name{1} ': one-tap structure fed back'], g, {o1, xin, 100}, 2, @iir_result);
end

% ------------------------------------------------------------ long loops

limit = 20;   % MB
loop_memory('zumka_specwin Hanning 4096', @(i) zumka_specwin('Hanning', 4096), 10000, limit);
loop_memory('zumka_specwin Kaiser 1024', @(i) zumka_specwin('Kaiser', 1024, 150), 10000, limit);
function P = lpsd_P(varargin)
  [P, Pxx, enbw] = zumka_lpsd_core(varargin{:});
end
loop_memory('zumka_lpsd_core 1000 x 8', @(i) lpsd_P(x, fs, f, r, m, L, win), 10000, limit);
function S = lcsd_S(varargin)
  [S, Sxx, enbw] = zumka_lcsd_core(varargin{:});
end
loop_memory('zumka_lcsd_core 1000 x 3, 8 frequencies', @(i) lcsd_S(X, fs, f, r, m, L, win, 2), 10000, limit);

% A stream: the structure carried from call to call.
function y = step_stream(fn, xin)
  persistent s
  if isempty(s)
    s = struct('name', 'stream', 'fs', 16384, 'ntaps', 5, 'a', [0.1 0.2 0.3 0.2 0.1], ...
               'b', [1 -0.5 0.2 -0.1 0.05], 'gain', 0.5, 'histin', zeros(1, 4), 'histout', zeros(1, 4));
  end
  [s, y] = fn(s, xin, numel(xin));
end
xs = randn(1000, 1);
loop_memory('miir_filter stream 1000', @(i) step_stream(@miir_filter, xs), 10000, limit);
function y = filtfilt_y(varargin)
  [s, y] = miir_filtfilt(varargin{:});
end
loop_memory('miir_filtfilt 1000', @(i) filtfilt_y(flt, xs, 1000), 10000, limit);

% Refused calls release what they took, too.
function threw = refused(fn, nout)
  threw = true;
  try
    out = cell(1, nout);
    [out{:}] = fn();
    threw = false;
  catch
  end
end
bad_win = win;
bad_win.name = 'Kaiser';
bad_win.psll = 300;      % refused by set_window inside the estimator, after its storage was taken
bad_flt = flt;
bad_flt.ntaps = 0;       % refused after the name was read
long_type = repmat('a', 1, 1e4);   % a 10 kB copy of the type, then a refused nfft
loop_memory('zumka_specwin refused', @(i) refused(@() zumka_specwin(long_type, NaN), 1), 10000, limit);
% (set_window reports each refusal on standard error, so fewer of these.)
loop_memory('zumka_lpsd_core refused', @(i) refused(@() zumka_lpsd_core(x, fs, f, r, m, L, bad_win), 3), 3000, limit);
loop_memory('zumka_lcsd_core refused', @(i) refused(@() zumka_lcsd_core(X, fs, f, r, m, L, bad_win), 3), 3000, limit);
loop_memory('miir_filter refused', @(i) refused(@() miir_filter(bad_flt, xs, 1000), 2), 10000, limit);
loop_memory('miir_filtfilt refused', @(i) refused(@() miir_filtfilt(bad_flt, xs, 1000), 2), 10000, limit);

zt('end');
