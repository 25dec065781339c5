% What an Octave user sees of miir_filter and miir_filtfilt, and both
% against Octave's own filter().
zt('begin', 'miir');
pkg load signal

% The direct-form-II-transposed state of filter(bb, aa, ...) that matches
% the input and output histories of a filter structure.
function zi = state_of(f)
  n = f.ntaps - 1;
  m = numel(f.a);
  bb = [f.gain * f.a, zeros(1, f.ntaps - m)];
  aa = [1, f.b(2:end)];
  xin = [zeros(1, f.ntaps - m), f.histin];   % x(-n) .. x(-1)
  yout = f.histout;
  zi = zeros(n, 1);
  for k = 1:n
    for j = k:n
      t = n + k - j;                         % x(k-1-j) is xin(t)
      zi(k) = zi(k) + bb(j + 1) * xin(t) - aa(j + 1) * yout(t);
    end
  end
end

% miir_filter over x cut at `edges`, the structure carried from block to block.
function [f, joined] = in_blocks(f, x, edges)
  joined = zeros(0, 1);
  for k = 1:numel(edges) - 1
    blk = x(edges(k) + 1:edges(k + 1));
    [f, y] = miir_filter(f, blk, numel(blk));
    joined = [joined; y];
  end
end

function f = make_filter(bb, aa, gain)
  n = numel(aa);
  f = struct('name', 'cross', 'fs', 1000, 'ntaps', n, 'a', bb / gain, 'b', aa, ...
             'gain', gain, 'histin', zeros(1, numel(bb) - 1), 'histout', zeros(1, n - 1));
end

randn('seed', 1);
x = randn(4000, 1);
worst = 0;
for order = 1:10
  designs = {};
  [bb, aa] = butter(order, 0.2);        designs{end+1} = {bb, aa};
  [bb, aa] = cheby1(order, 1, 0.3);     designs{end+1} = {bb, aa};
  [bb, aa] = butter(order, 0.3, 'high'); designs{end+1} = {bb, aa};
  for d = 1:numel(designs)
    [bb, aa] = designs{d}{:};
    gain = bb(1);
    if gain == 0
      gain = 1;
    end
    f = make_filter(bb, aa, gain);
    % Start from a state that is not rest: filter a first block.
    [f, ~] = miir_filter(f, x(1:100), 100);
    zi = state_of(f);
    ref = filter(f.gain * f.a, [1 f.b(2:end)], x(101:end), zi);
    [f2, y] = miir_filter(f, x(101:end), numel(x) - 100);
    scale = max(abs(ref));
    worst = max(worst, max(abs(y - ref)) / scale);
    % filtfilt: a forward pass, then the reversed output continuing from the
    % state the forward pass left, reversed back.
    [fwd, zf] = filter(f.gain * f.a, [1 f.b(2:end)], x(101:end), zi);
    back = filter(f.gain * f.a, [1 f.b(2:end)], flipud(fwd), zf);
    [~, z] = miir_filtfilt(f, x(101:end), numel(x) - 100);
    worst_ff = max(abs(z - flipud(back))) / max(abs(back));
    zt('check', worst_ff < 1e-11, sprintf('filtfilt order %d design %d: %g', order, d, worst_ff));
  end
end
fprintf('miir_filter against filter(), orders 1 to 10: worst relative difference %g\n', worst);
zt('check', worst < 1e-11, sprintf('miir_filter against filter(): worst relative %g', worst));

% Block-wise filtering equals one call, bit for bit.
[bb, aa] = butter(4, 0.25);
f0 = make_filter(bb, aa, bb(1));
[~, yall] = miir_filter(f0, x, numel(x));
edges = [0 1 2 5 13 100 101 999 2500 4000];
[f, joined] = in_blocks(f0, x, edges);
zt('check', isequal(joined, yall), 'joined blocks equal one call');
zt('check', isequal(fieldnames(f), {'name'; 'fs'; 'ntaps'; 'a'; 'b'; 'gain'; 'histin'; 'histout'}), 'returned fields');
zt('check', isequal(size(yall), [numel(x) 1]), 'output is a column');

% A numerator shorter than the denominator continues the stream too.
g0 = struct('name', 'short', 'fs', 1, 'ntaps', 4, 'a', [0.5 0.25], 'b', [1 -0.5 0.2 -0.1], ...
            'gain', 2, 'histin', 0, 'histout', [0 0 0]);
[~, gall] = miir_filter(g0, x, numel(x));
[~, joined] = in_blocks(g0, x, edges);
zt('check', isequal(joined, gall), 'short numerator: joined blocks equal one call');
zt('check', max(abs(gall - filter(2 * [0.5 0.25], g0.b, x))) < 1e-12, 'short numerator against filter()');

% A single tap with 1 x 0 histories, and its returned structure.
s = struct('name', 'gain', 'fs', 1, 'ntaps', 1, 'a', 2, 'b', 1, 'gain', 3, 'histin', [], 'histout', []);
[s, y] = miir_filtfilt(s, [1 -1], 2);
[s, y] = miir_filtfilt(s, [1 -1], 2);
zt('check', isequal(y, [36; -36]), 'single tap filtfilt, twice');

% Console lines and errors.
out = evalc('[f1, y1] = miir_filter(f0, x, 10);');
zt('check', strcmp(out, sprintf('*** input data size: 10\n')), 'size line');
zt('check', isequal(size(y1), [10 1]), 'ndata values of a longer input');
out = evalc('[f1, y1] = miir_filtfilt(f0, x, 10);');
zt('check', isempty(out), 'filtfilt prints nothing');
zt('error', @() miir_filter(f0, x), 'invalid inputs', 'two inputs', 2);
msg = '';
try
  y = miir_filter(f0, x, 10);
catch err
  msg = err.message;
end
zt('check', ~isempty(regexp(msg, 'invalid outputs$', 'once')), 'one output');
% The count lines end before the call form begins (each on a line of its own).
form = sprintf('Inputs: <filter> <datain> <ndata>\nOutputs: <filter> <dataout>\n');
for p = {@miir_filter, @miir_filtfilt}
  calls = {'[f1, y1] = p{1}(f0, x);', sprintf('### Incorrect number of input arguments\n');
           'y1 = p{1}(f0, x, 10);',    sprintf('### Incorrect number of output arguments\n')};
  for c = 1:size(calls, 1)
    out = evalc(['try, ' calls{c, 1} ' catch, end']);
    zt('check', strcmp(out, [calls{c, 2} form]), sprintf('%s: %s', func2str(p{1}), strtrim(calls{c, 2})));
  end
end
bad = rmfield(f0, 'histout');
zt('error', @() miir_filter(bad, x, 10), '### correct the input filter', 'seven fields', 2);
bad = f0; bad.a = [bad.a 1];
zt('error', @() miir_filter(bad, x, 10), 'or equal to the number of numerator coefficients.', 'long numerator', 2);
bad = f0; bad.ntaps = 41;
zt('error', @() miir_filter(bad, x, 10), '### the filter field ntaps must be a real double from 1 to 40.', 'ntaps 41', 2);
bad = f0; bad.b = bad.b(1:2);
zt('error', @() miir_filter(bad, x, 10), '### the filter field b must hold at least ntaps real doubles.', 'short b', 2);
bad = f0; bad.histout = single(bad.histout);
zt('error', @() miir_filter(bad, x, 10), '### the filter field histout must hold at least ntaps-1 real doubles.', 'single histout', 2);
bad = f0; bad.name = repmat('x', 1, 52);
zt('error', @() miir_filter(bad, x, 10), '### the filter name must be a character array of at most 51 characters.', 'long name', 2);
zt('error', @() miir_filter(f0, x, numel(x) + 1), '### datain must be a real double array of at least ndata values.', 'short data', 2);
zt('error', @() miir_filter(f0, int32(x), 10), '### datain must be a real double array of at least ndata values.', 'int32 data', 2);
zt('error', @() miir_filter(f0, x, -1), '### ndata must be a finite number from 0 to 2147483647.', 'negative ndata', 2);
zt('error', @() miir_filter(f0, x, NaN), '### ndata must be a finite number from 0 to 2147483647.', 'NaN ndata', 2);
zt('error', @() miir_filtfilt(f0, x, 3e9), '### ndata must be a finite number from 0 to 2147483647.', 'huge ndata', 2);

zt('end');
