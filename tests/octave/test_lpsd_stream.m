% Records fed in blocks: zumka_lpsd_open, zumka_lpsd_feed,
% zumka_lpsd_result, zumka_lcsd_result, zumka_lpsd_merge.  The bits of the
% one-call estimate across block sizes (random ones too), threads,
% windows, overlap, fast mode and channels; merged stretches within 1e-14;
% states kept by save and load; a record read from a file in blocks; the
% refusals, each leaving the state as it was.
zt('begin', 'octave_lpsd_stream');
q = {'Progress', false};
fs = 1000;
randn('state', 27); rand('state', 27);
nx = 30000;
walk = cumsum(randn(nx, 1));
x = walk + randn(nx, 1) + 5;
X = [x, 0.3 * walk + randn(nx, 1), randn(nx, 1)];

function S = feed_all(S, x, sizes)
  k = 0; i = 0;
  while k < size(x, 1)
    i = i + 1;
    nb = min(size(x, 1) - k, sizes(mod(i - 1, numel(sizes)) + 1));
    S = zumka_lpsd_feed(S, x(k + (1:nb), :));
    k = k + nb;
  end
end

random_sizes = 1 + floor(5000 * rand(1, 50));
nd = {'Detrend', 'none'};
cases = {
  % label, open's inputs after fs and nx, zumka_lpsd's after fs
  'Hanning, default overlap and mean', {'Hanning', 60},        {'Hanning', 60}
  'Hanning, no detrending',    {'Hanning', 60, nd{:}},         {'Hanning', 60, nd{:}}
  'HFT248D, no overlap, exact', {'HFT248D', 40, 'Overlap', 0, 'Fast', false}, {'HFT248D', 40, 'Overlap', 0, 'Fast', false}
  'Kaiser 150, 75 %, 3 threads', {{'Kaiser', 150}, 50, 'Overlap', 75, 'Threads', 3, nd{:}}, {{'Kaiser', 150}, 50, 'Overlap', 75, 'Threads', 3, nd{:}}
  'a band of frequencies',     {'Hanning', 30, 'FrequencyRange', [1 100]}, {'Hanning', 30, 'FrequencyRange', [1 100]}
};
for c = 1:size(cases, 1)
  want = zumka_lpsd(x, fs, cases{c, 3}{:}, 'Prewhiten', 0, q{:});
  ok = true;
  for sizes = {nx, 4096, 777, random_sizes}
    S = feed_all(zumka_lpsd_open(fs, nx, cases{c, 2}{:}), x, sizes{1});
    [Pxx, f] = zumka_lpsd_result(S);
    ok = ok && zt('same', Pxx, want);
  end
  zt('check', ok, sprintf('%s: fed in blocks of 30000, 4096, 777 and random sizes, the one-call bits', cases{c, 1}));
end

% A sample at a time (a short record); one channel of several; the cross
% spectra; the fifth output.
S = zumka_lpsd_open(fs, 2000, 'Hanning', 20);
for k = 1:2000, S = zumka_lpsd_feed(S, x(k)); end
[Pxx, ~, ~, ~, st] = zumka_lpsd_result(S);
[Pw, ~, ~, ~, sw] = zumka_lpsd(x(1:2000), fs, 'Hanning', 20, 'Prewhiten', 0, q{:});
zt('check', zt('same', Pxx, Pw) && isequal(st.nav, sw.nav) && max(abs(st.dof ./ sw.dof - 1)) < 1e-12 && ...
   st.fed == 2000, 'one sample at a time: the one-call bits, nav and dof');
S = feed_all(zumka_lpsd_open(fs, nx, 'Hanning', 40, 'NumChannels', 3), X, random_sizes);
zt('check', zt('same', zumka_lpsd_result(S), zumka_lpsd(X, fs, 'Hanning', 40, 'Prewhiten', 0, q{:})), ...
   'three channels: each its own spectrum, the one-call bits');
S = feed_all(zumka_lpsd_open(fs, nx, 'Hanning', 40, 'NumChannels', 3, 'Cross', true), X, random_sizes);
[Pxy, f, nav] = zumka_lcsd_result(S);
zt('check', zt('same', Pxy, zumka_lcsd(X, fs, 'Hanning', 40, 'Prewhiten', 0, q{:})) && ...
   isequal(size(Pxy), [40 3 3]), 'the cross-spectra of three channels: the one-call bits');

% Stretches on their own, merged in time order: within 1e-14 (the cross
% terms on the scale of their channels' densities), nav exact; a merged
% state fed on; kept by save and load in between.
% Both detrendings: without, and the default fitted mean.
for dt = {nd, {}}
cuts = [0, 4321, 4322, 17000, nx];
parts = cell(1, numel(cuts) - 1);
for k = 1:numel(cuts) - 1
  parts{k} = feed_all(zumka_lpsd_open(fs, nx, 'Hanning', 40, dt{1}{:}, 'NumChannels', 3, 'Cross', true, 'Start', cuts(k)), ...
                      X(cuts(k) + 1:cuts(k + 1), :), 1000);
end
file = [tempname() '.mat'];
M = parts{1};
for k = 2:numel(parts)
  M = zumka_lpsd_merge(M, parts{k});
  save('-binary', file, 'M'); clear M; load(file);
end
delete(file);
[Pm, ~, nm] = zumka_lcsd_result(M);
Pxy = zumka_lcsd(X, fs, 'Hanning', 40, dt{1}{:}, 'Prewhiten', 0, q{:});
scale = [sqrt(real(Pxy(:, 1, 1))), sqrt(real(Pxy(:, 2, 2))), sqrt(real(Pxy(:, 3, 3)))];
worst = 0;
for a = 1:3
  for b = 1:3
    worst = max(worst, max(abs(Pm(:, a, b) - Pxy(:, a, b)) ./ (scale(:, a) .* scale(:, b))));
  end
end
% (the fitted mean: a later stretch's part of a cut segment is moved from
% its reference, the first sample it saw, to the earlier one's: sums of
% the size of the kernels' over the part, and the lowest frequencies'
% estimates, from few segments, sensitive to them; 1.2e-12 measured)
bound = 1e-14;
if isempty(dt{1}), bound = 1e-11; end
zt('check', worst < bound && isequal(nm, nav), sprintf('four stretches merged (%d options): within %.2g of the one-call estimate', numel(dt{1}), worst));
A = feed_all(zumka_lpsd_open(fs, nx, 'Hanning', 40, dt{1}{:}), x(1:12000), 5000);
B = zumka_lpsd_open(fs, nx, 'Hanning', 40, dt{1}{:}, 'Start', 12000);
AB = feed_all(zumka_lpsd_merge(A, B), x(12001:end), 7000);
Pab = zumka_lpsd_result(AB);
Pw = zumka_lpsd(x, fs, 'Hanning', 40, dt{1}{:}, 'Prewhiten', 0, q{:});
zt('check', max(abs(Pab ./ Pw - 1)) < bound, sprintf('a merged state fed on (%d options): %.2g', numel(dt{1}), max(abs(Pab ./ Pw - 1))));
end

% A record read from a file of raw doubles, a block at a time.
file = [tempname() '.f64'];
fid = fopen(file, 'w'); fwrite(fid, x, 'double'); fclose(fid);
S = zumka_lpsd_open(fs, nx, 'Hanning', 60);
fid = fopen(file, 'r');
while true
  block = fread(fid, 8192, 'double');
  if isempty(block), break; end
  S = zumka_lpsd_feed(S, block);
end
fclose(fid); delete(file);
zt('check', zt('same', zumka_lpsd_result(S), zumka_lpsd(x, fs, 'Hanning', 60, 'Prewhiten', 0, q{:})), ...
   'read from a file in blocks of 8192: the one-call bits');

% Refusals: the call, the identifier, a piece of the message; the state
% given stays valid (it is fed on after each refusal).
S = feed_all(zumka_lpsd_open(fs, nx, 'Hanning', 40, nd{:}), x(1:10000), 3000);
other = zumka_lpsd_open(fs, nx, 'Hanning', 41, nd{:});
T = zumka_lpsd_open(fs, nx, 'Hanning', 40);
wrong = S; wrong.state(22) = wrong.state(22) + 1e6;   % a count beyond its room
cut = S; cut.state = cut.state(1:end - 1);
refused = {
  @() zumka_lpsd_feed(S, ones(10, 2)),           'zumka:lpsd_feed:badBlock',  'the state takes 1 channels'
  @() zumka_lpsd_feed(S, complex(ones(3, 1))),   'zumka:lpsd_feed:badBlock',  'real numeric'
  @() zumka_lpsd_feed(struct('kind', 'x'), 1),   'zumka:lpsd_feed:badState',  'S must be a state'
  @() zumka_lpsd_feed(wrong, x(1:10)),           'zumka:lpsd_feed:badState',  'no state of this plug-in'
  @() zumka_lpsd_feed(cut, x(1:10)),             'zumka:lpsd_feed:badState',  'a state of this plan'
  @() zumka_lpsd_merge(S, other),                'zumka:lpsd_merge:badState', 'starts at sample 0'
  @() zumka_lpsd_merge(S, setfield(other, 'start', 10000)), 'zumka:lpsd_merge:badState', 'a state of this plan'
  @() zumka_lpsd_open(fs, nx, 'Detrend', 'linear'), 'zumka:lpsd_open:badDetrend', 'needs all of a segment''s samples'
  @() zumka_lpsd_open(fs, nx, 'TrendFit', 'plain'), 'zumka:lpsd_open:badDetrend', 'a plain mean'
  @() zumka_lpsd_merge(T, zumka_lpsd_open(fs, nx, 'Hanning', 40, nd{:}, 'Start', T.fed)), 'zumka:lpsd_merge:badState', 'different detrending'
  @() zumka_lpsd_open(fs, nx, 'Average', 'median'), 'zumka:lpsd_open:badAverage', 'every segment'
  @() zumka_lpsd_open(fs, nx, 'Prewhiten', 1),    'zumka:lpsd_open:badDetrend', 'prewhitening'
  @() zumka_lpsd_open(fs, nx, 'NumChannels', 0),  'zumka:lpsd_open:badChannels', 'number of channels'
  @() zumka_lpsd_open(fs, nx, 'Start', -1),       'zumka:lpsd_open:badStart',  'whole number'
  @() zumka_lpsd_open(fs, 0.5),                   'zumka:lpsd_open:badLength', 'at least 2'
  @() zumka_lpsd_open(-1, nx),                    'zumka:lpsd_open:badFs',     'positive'
  @() zumka_lcsd_result(S),                       'zumka:lcsd_result:badState', '''Cross'', true'
};
for k = 1:size(refused, 1)
  zt('error_id', refused{k, 1}, refused{k, 2}, refused{k, 3}, func2str(refused{k, 1}), 0);
end
S = feed_all(S, x(10001:end), 6000);
zt('check', zt('same', zumka_lpsd_result(S), zumka_lpsd(x, fs, 'Hanning', 40, nd{:}, 'Prewhiten', 0, q{:})), ...
   'after the refusals the state is fed on to the one-call bits');

% The spectrogram: each span a column of one call, bit for bit with that
% span alone; drawn without outputs as an image on a log frequency axis.
[P, f, t, st] = zumka_lspecgram(x, fs, 5, 'Hanning', 40, 'SpanOverlap', 50, 'Prewhiten', 0);
one = zumka_lpsd(x(2501:7500), fs, 'Hanning', 40, 'Prewhiten', 0, 'Units', 'psd', q{:});
zt('check', isequal(size(P), [40 11]) && zt('same', P(:, 2), one) && abs(t(2) - 5) < 1e-12 && ...
   st.step == 2500, 'zumka_lspecgram: spans of 5 s at half overlap, each the spectrum of its span');
set(0, 'defaultfigurevisible', 'off');
warning('off', 'Octave:gnuplot-graphics');
close all;
text = evalc('zumka_lspecgram(x, fs, 5, ''Hanning'', 40)');
figs = get(0, 'children');
ok = isempty(text) && numel(figs) == 1;
if ok
  ax = gca();
  ok = strcmp(get(ax, 'yscale'), 'log') && strcmp(get(get(ax, 'ylabel'), 'string'), 'Frequency (Hz)') && ...
       ~isempty(findobj(ax, 'type', 'surface'));
  png = [tempname() '.png'];
  print(figs(1), png, '-dpng');
  d = dir(png);
  ok = ok && ~isempty(d) && d.bytes > 1000;
  delete(png);
end
close all;
zt('check', ok, 'zumka_lspecgram without outputs: one figure, a log frequency axis, printed to PNG, nothing printed');

zt('end');
