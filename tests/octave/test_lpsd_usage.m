% The LPSD functions as Octave users call them: plots when called without
% outputs, 'Units', the full cross-spectral matrix of zumka_lcsd(X, fs),
% channels in rows, and the refusals of the mistakes people make (option
% names in the window's place, inputs out of order, window levels, Jdes,
% data that are not finite or empty), each with its identifier.
zt('begin', 'octave_lpsd_usage');
randn('state', 8);
nx = 20000; fs = 1000;
x = randn(nx, 1);
y = filter(1, [1 -0.5], x) + 0.3 * randn(nx, 1);
X = [x, y, randn(nx, 1) + 1];
q = {'Progress', false};

%% Called without outputs: a figure, nothing printed, no ans
set(0, 'defaultfigurevisible', 'off');
warning('off', 'Octave:gnuplot-graphics');
png = [tempname() '.png'];
% call, what the y axis must say, x and y log, lines at least
cases = {
  @() zumka_lpsd(x, fs, q{:}),                       'Amplitude spectral density', 'log', 3
  @() zumka_lpsd(x, fs, 'Units', 'psd', q{:}),       'Power spectral density',     'log', 3
  @() zumka_lpsd(x, fs, 'Units', 'db', q{:}),        'Power spectral density (dB', 'linear', 3
  @() zumka_lpsd(X, fs, 'Hanning', 100, q{:}),       'Amplitude spectral density', 'log', 3
  @() zumka_lcsd(x, X(:, 2:3), fs, 'Hanning', 100, q{:}), 'Cross-spectral density', 'log', 2
  @() zumka_lcsd(X, fs, 'Hanning', 100, q{:}),       'Cross-spectral density',     'log', 3
  @() zumka_ltfe(x, y, fs, 'Hanning', 100, q{:}),    'Phase (degrees)',            'linear', 1
  @() zumka_lcohere(x, y, fs, 'Hanning', 100, q{:}), 'Coherence',                  'linear', 1
};
for k = 1:size(cases, 1)
  [call, label, yscale, nlines] = cases{k, :};
  close all;
  clear ans;
  text = evalc('call()');
  name = func2str(call);
  zt('check', isempty(text), [name ': prints nothing']);
  zt('check', ~exist('ans', 'var'), [name ': leaves no ans']);
  figs = get(0, 'children');
  zt('check', numel(figs) == 1, [name ': one figure']);
  if numel(figs) ~= 1, continue; end
  ax = gca();
  yl = get(get(ax, 'ylabel'), 'string');
  zt('check', strncmp(yl, label, numel(label)), [name ': y axis "' yl '"']);
  zt('check', strcmp(get(get(ax, 'xlabel'), 'string'), 'Frequency (Hz)'), [name ': x axis in Hz']);
  zt('check', strcmp(get(ax, 'xscale'), 'log') && strcmp(get(ax, 'yscale'), yscale), ...
     [name ': logarithmic frequency axis, ' yscale ' values']);
  lines = findobj(ax, 'type', 'line');
  zt('check', numel(lines) >= nlines, sprintf('%s: %d lines drawn', name, numel(lines)));
  print(figs(1), png, '-dpng');
  d = dir(png);
  zt('check', ~isempty(d) && d.bytes > 1000, [name ': printed to PNG']);
  delete(png);
end
% The curves are the spectra: the ASD is the root of the PSD, the band is
% stats.ci.
close all;
zumka_lpsd(x, fs, 'Hanning', 50, q{:});
[Pxx, f, ~, ~, st] = zumka_lpsd(x, fs, 'Hanning', 50, q{:});
lines = findobj(gca(), 'type', 'line');
ys = arrayfun(@(h) get(h, 'ydata')(:), lines, 'UniformOutput', false);
zt('check', any(cellfun(@(v) isequal(v, sqrt(Pxx)), ys)) && ...
   any(cellfun(@(v) isequal(v, sqrt(st.ci(:, 1))), ys)) && ...
   any(cellfun(@(v) isequal(v, sqrt(st.ci(:, 2))), ys)), 'the plot: sqrt(Pxx) and its interval');
close all;

%% 'Units': the densities and their interval as amplitudes
[A, fa, Pa, ~, sa] = zumka_lpsd(x, fs, 'HFT248D', 80, 'Units', 'asd', q{:});
[Pxx, f, P, ~, st] = zumka_lpsd(x, fs, 'HFT248D', 80, q{:});
zt('check', isequal(A, sqrt(Pxx)) && isequal(Pa, sqrt(P)) && isequal(sa.ci, sqrt(st.ci)) && ...
   isequal(fa, f), '''Units'', ''asd'': the square roots of Pxx, P and the interval');
[D, fd, Pd, ~, sd] = zumka_lpsd(x, fs, 'HFT248D', 80, 'Units', 'dB', q{:});
zt('check', isequal(D, 10 * log10(Pxx)) && isequal(Pd, 10 * log10(P)) && ...
   isequal(sd.ci, 10 * log10(st.ci)) && isequal(fd, f), '''Units'', ''db'': decibels of Pxx, P and the interval');
zt('check', isequal(zumka_lpsd(x, fs, 'HFT248D', 80, 'units', 'PSD', q{:}), Pxx), ...
   '''Units'', ''psd'': the default, in any letter case');

%% zumka_lcsd(X, fs): the full cross-spectral matrix, as one call of the core
[S, f] = zumka_lcsd(X, fs, 'Hanning', 60, 'Threads', 2, q{:});
zt('check', isequal(size(S), [60, 3, 3]), 'zumka_lcsd(X, fs): nf x C x C');
Pxy = zumka_lcsd(x, X(:, 2:3), fs, 'Hanning', 60, 'Threads', 3, q{:});
Pxx = zumka_lpsd(X, fs, 'Hanning', 60, q{:});
zt('check', zt('same', S(:, 1, 2:3), reshape(Pxy, [60, 1, 2])) && ...
   zt('same', S(:, 2:3, 1), conj(reshape(Pxy, [60, 2]))) && ...
   zt('same', [real(S(:, 1, 1)), real(S(:, 2, 2)), real(S(:, 3, 3))], Pxx), ...
   'zumka_lcsd(X, fs): the bits of zumka_lcsd(x, Y) and of zumka_lpsd(X) in its entries');

%% Channels in rows: refused unless 'Channels' says how to read them
W = X.';
zt('check', zt('same', zumka_lpsd(W, fs, 'Hanning', 40, 'Channels', 'rows', q{:}), ...
               zumka_lpsd(X, fs, 'Hanning', 40, q{:})), '''Channels'', ''rows'' transposes');
Pc = zumka_lpsd(randn(40, 50), fs, 'Hanning', 5, 'Channels', 'columns', q{:});
zt('check', isequal(size(Pc), [5, 50]), '''Channels'', ''columns'' takes a wide matrix as it is');

%% Refusals: call, identifier, a text the message must hold
xs = x(1:5000);
hw = zt('quiet', @zumka_specwin, 'Hanning', 8);
nowin = rmfield(hw, 'win'); numname = hw; numname.name = 5; nanpsll = hw; nanpsll.psll = NaN;
kaiser10 = hw; kaiser10.name = 'Kaiser'; kaiser10.psll = 10;
bad = xs; bad(1234) = NaN;
badm = X(1:5000, :); badm(77, 3) = -Inf;
R = {
  @() zumka_lpsd(xs, fs, 'thread', 4),             'zumka:lpsd:badOption', 'unknown option ''thread''; did you mean ''Threads''?'
  @() zumka_lpsd(xs, fs, 'Hanning', 'thread', 4),  'zumka:lpsd:badOption', 'did you mean ''Threads''?'
  @() zumka_lpsd(xs, fs, 'Progres', false),        'zumka:lpsd:badOption', 'did you mean ''Progress''?'
  @() zumka_lpsd(xs, fs, 'Speed', 2),              'zumka:lpsd:unknownWindow', 'unknown window ''Speed'''
  @() zumka_lcsd(xs, xs, fs, 'Units', 'asd'),      'zumka:lcsd:badOption', 'unknown option ''Units'''
  @() zumka_lpsd(xs, fs, 300, 'Hanning'),          'zumka:lpsd:badOrder', 'zumka_lpsd(x, fs, ''Hanning'', 300)'
  @() zumka_lpsd(xs, fs, 300, 50, 'HFT248D'),      'zumka:lpsd:badOrder', 'zumka_lpsd(x, fs, ''HFT248D'', 300, 50)'
  @() zumka_lpsd(xs, fs, 300, {'Kaiser', 150}),    'zumka:lpsd:badOrder', 'zumka_lpsd(x, fs, {''Kaiser'', 150}, 300)'
  @() zumka_lcohere(xs, xs, fs, 200, 'Hanning'),   'zumka:lcohere:badOrder', 'zumka_lcohere(x, y, fs, ''Hanning'', 200)'
  @() zumka_lpsd(X.', fs),                         'zumka:lpsd:channelsInRows', 'transpose it (X.'')'
  @() zumka_lcsd(xs, X(1:5000, 2:3).', fs),        'zumka:lcsd:channelsInRows', 'transpose it (y.'')'
  @() zumka_ltfe(xs, X(1:5000, 2:3).', fs),        'zumka:ltfe:channelsInRows', 'y has 2 rows and 5000 columns'
  @() zumka_lpsd(X, fs, 'Channels', 'diagonal'),   'zumka:lpsd:badChannels', '''Channels'' must be'
  @() zumka_lpsd(xs, fs, 'Units', 'decibel'),      'zumka:lpsd:badUnits', '''Units'' must be'
  @() zumka_lpsd(xs, fs, {'Kaiser', 10}),          'zumka:lpsd:badLevel', 'from 25 to 250 dB (got 10)'
  @() zumka_lpsd(xs, fs, {'Kaiser', 300}),         'zumka:lpsd:badLevel', 'from 25 to 250 dB (got 300)'
  @() zumka_lpsd(xs, fs, {'Kaiser', NaN}),         'zumka:lpsd:badLevel', 'got NaN'
  @() zumka_lpsd(xs, fs, {'Flattop', 250}),        'zumka:lpsd:badLevel', 'the most: 248.4 dB'
  @() zumka_lcohere(xs, xs, fs, {'Flattop', 10}),  'zumka:lcohere:badLevel', 'got 10'
  @() zumka_lpsd(xs, fs, 'Hanning', 1e6),          'zumka:lpsd:badJdes', 'at most 5000 frequencies'
  @() zumka_ltfe(xs, xs, fs, 'Hanning', 5001),     'zumka:ltfe:badJdes', 'Jdes = 5001'
  @() zumka_lpsd(bad, fs),                         'zumka:lpsd:badData', 'x(1234) is NaN'
  @() zumka_lpsd(badm, fs),                        'zumka:lpsd:badData', 'X(77, 3) is infinite'
  @() zumka_lcsd(xs, bad, fs),                     'zumka:lcsd:badData', 'y(1234) is NaN'
  @() zumka_lcohere(bad, xs, fs),                  'zumka:lcohere:badData', 'x(1234) is NaN'
  @() zumka_ltfe(xs, badm(:, 2:3), fs),            'zumka:ltfe:badData', 'y(77, 2) is infinite'
  @() zumka_lpsd(xs, fs, struct()),                'zumka:lpsd:badWindow', 'its fields are not those of zumka_specwin'
  @() zumka_lpsd(xs, fs, nowin),                   'zumka:lpsd:badWindow', 'its fields are not those of zumka_specwin'
  @() zumka_lpsd(xs, fs, numname),                 'zumka:lpsd:badWindow', 'its name is not a character row'
  @() zumka_lpsd(xs, fs, nanpsll),                 'zumka:lpsd:badWindow', 'its psll is not a real finite scalar'
  @() zumka_ltfe(xs, xs, fs, kaiser10),            'zumka:ltfe:badLevel', 'got 10'
  @() zumka_lpsd([], fs),                          'zumka:lpsd:emptyX', 'x is empty'
  @() zumka_lpsd(zeros(0, 3), fs),                 'zumka:lpsd:emptyX', 'is empty'
};
for k = 1:size(R, 1)
  [call, id, text] = R{k, :};
  [msg, got] = zt('raised', call);
  zt('check', strcmp(got, id) && ~isempty(strfind(msg, text)), ...
     sprintf('%s: %s (got %s: %s)', func2str(call), id, got, msg));
end
% The window's level is refused before any plug-in runs: nothing on the
% standard error either (the plug-in would print a set_window line).
err = [tempname() '.txt'];
system(sprintf(['%s --no-history --no-gui --norc -q --eval "addpath(''%s'', ''%s''); ' ...
                'try, zumka_lpsd(randn(1000, 1), 1, {''Kaiser'', 10}); end" 2>%s >/dev/null'], ...
               fullfile(OCTAVE_HOME(), 'bin', 'octave-cli'), fileparts(which('zumka_lpsd')), ...
               fileparts(which('zumka_lpsd_core')), err));
zt('check', isempty(fileread(err)), 'a Kaiser level outside 25..250: no set_window line');
delete(err);
% Sparse data are taken as full ones.
zt('check', zt('same', zumka_lpsd(sparse(xs), fs, 'Hanning', 30, q{:}), ...
               zumka_lpsd(xs, fs, 'Hanning', 30, q{:})), 'sparse x: as full');
zt('end');
