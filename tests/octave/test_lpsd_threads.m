% Octave suite of the threaded LPSD core and of zumka_lpsd's options and
% grouped runs.  Needs toolbox/ and the built plug-ins on the path.  Prints
% "N passed, M failed" and exits with status 1 when a check fails.
1;

function [P, Pxx, enbw, text] = core(varargin)
  P = []; Pxx = []; enbw = [];
  text = evalc('[P, Pxx, enbw] = zumka_lpsd_core(varargin{:});');
end



zt('begin', 'lpsd threads');
randn('state', 3);

%% Every thread count gives the one-thread bits
% A small fractional plan (segment lengths rounding both ways, the whole
% record, repeats that the window cache reuses) and a log plan of 400
% frequencies, each with every window kind.
x = randn(300, 1) + 0.2;
small = struct('x', x, 'fs', 1000.7, 'm', [0, 1.25, 3, 0.4, 7.7, 2, 2, 0.5], ...
               'L', [4.5, 4.49, 60.2, 300.4, 37, 37.3, 37.4, 1]);
small.f = 1:8; small.r = 1:8;
y = randn(20000, 1);
[f, r, m, L] = zumka_lpsd_plan(numel(y), 1000, 400, 50, 2);
big = struct('x', y, 'fs', 1000, 'f', f, 'r', r, 'm', m, 'L', L);
windows = {{'Hanning', 16}, {'Rectangular', 16}, {'HFT248D', 16}, {'Kaiser', 16, 150}, ...
           {'Kaiser', 16, 99.9}, {'Flattop', 16, 90}};
for p = {small, big}
  pl = p{1};
  for w = windows
    win = zt('quiet', @zumka_specwin, w{1}{:});
    args = {pl.x, pl.fs, pl.f, pl.r, pl.m, pl.L, win};
    [P1, Pxx1, e1] = core(args{:});
    for n = [1 2 3 7 0]
      [P, Pxx, e] = core(args{:}, n);
      zt('check', zt('same', P, P1) && zt('same', Pxx, Pxx1) && zt('same', e, e1), ...
         sprintf('%s, %d frequencies, nthreads = %d: the one-thread bits', w{1}{1}, numel(pl.L), n));
    end
  end
end

%% Console lines
win = zt('quiet', @zumka_specwin, 'Hanning', 16);
args = {small.x, 1000, small.f, small.r, small.m, small.L, win};
[~, ~, ~, text7] = core(args{:});
zt('check', isempty(strfind(text7, 'threads')), 'seven inputs: no threads line');
for c = {{3, 3}, {1, 1}, {20, 8}, {1024, 8}}
  [~, ~, ~, text] = core(args{:}, c{1}{1});
  lines = strsplit(text, "\n");
  k = find(strncmp(lines, '*** nx = 300, nf = 8', 20), 1);
  zt('check', ~isempty(k) && numel(lines) > k && ...
     strcmp(lines{k + 1}, sprintf('*** threads: %d', c{1}{2})), ...
     sprintf('nthreads = %d: "*** threads: %d" right after the nx/nf line', c{1}{:}));
end
[~, ~, ~, text] = core(args{:}, 0);
t = regexp(text, '\*\*\* threads: (\d+)', 'tokens', 'once');
zt('check', ~isempty(t) && str2double(t{1}) >= 1 && str2double(t{1}) <= min(8, nproc()), ...
   'nthreads = 0: every available CPU, at most nf');

%% Refusals of the thread count, before any work
bad = { ...
  NaN, '### nthreads = nan: it must be 0 (every available CPU) or a whole number from 1 to 1024.'; ...
  -1, '### nthreads = -1: it must be 0 (every available CPU) or a whole number from 1 to 1024.'; ...
  2.5, '### nthreads = 2.5: it must be 0 (every available CPU) or a whole number from 1 to 1024.'; ...
  1025, '### nthreads = 1025: it must be 0 (every available CPU) or a whole number from 1 to 1024.'; ...
  Inf, '### nthreads = inf: it must be 0 (every available CPU) or a whole number from 1 to 1024.'; ...
  [1 2], '### input 8 (nthreads) must be a real double scalar.'; ...
  [], '### input 8 (nthreads) must be a real double scalar.'; ...
  2 + 1i, '### input 8 (nthreads) must be a real double scalar.'; ...
  int32(2), '### input 8 (nthreads) must be a real double scalar.'; ...
  '2', '### input 8 (nthreads) must be a real double scalar.'; ...
  true, '### input 8 (nthreads) must be a real double scalar.'};
for b = 1:size(bad, 1)
  zt('error', @() zumka_lpsd_core(args{:}, bad{b, 1}), bad{b, 2}, ...
     sprintf('refusal: %s', bad{b, 2}), 3);
end
zt('error', @() zumka_lpsd_core(args{:}, 2, 2, 2), '### incorrect usage', 'ten inputs: usage', 3);

%% zumka_lpsd: the groups give the bits of one core call
% Large enough for several groups (the first group is 1/64 of the cost).
% 'Detrend', 'none', 'Overlap', 0 against the 7-input call (the results of
% before the options); the defaults (mean, the window's overlap) and
% 'linear' at 30 % against one call with the options structure, the
% counts of averages put together from the groups.
z = randn(200000, 1);
for w = {'Hanning', 'HFT248D'}
  win = zt('quiet', @zumka_specwin, w{1}, 16);
  [f, r, m, L] = zumka_lpsd_plan(numel(z), 1000, 1000, 100, 2);
  [P1, Pxx1, e1] = core(z, 1000, f, r, m, L, win);
  for opts = {{'Threads', 1}, {'Threads', 3}, {}}
    [Pxx, fo, P, e] = zumka_lpsd(z, 1000, w{1}, 1000, opts{1}{:}, 'Progress', false, ...
                                 'Detrend', 'none', 'Overlap', 0, 'Fast', false);
    zt('check', zt('same', Pxx, Pxx1) && zt('same', P, P1) && zt('same', e, e1) && isequal(fo, f), ...
       sprintf('zumka_lpsd %s %s none/0: the bits of one core call', w{1}, strjoin(cellfun(@num2str, opts{1}, 'UniformOutput', false), ' ')));
  end
  % (white noise: the default prewhitening takes the record as it is)
  settings = {{{}, 1, win.rov, 1}, {{'Detrend', 'linear', 'Overlap', 30}, 2, 30, 1}, ...
              {{'Detrend', 'linear', 'TrendFit', 'plain', 'Prewhiten', 'none'}, 2, win.rov, 0}};
  for c = 1:numel(settings)
    [given, detrend, overlap, taper] = settings{c}{:};
    [f, r, m, L] = zumka_lpsd_plan(numel(z), 1000, 1000, 100, 2, overlap);
    o = struct('detrend', detrend, 'overlap', overlap / 100, 'fast', true, 'taper_trend', taper);
    P1 = []; Pxx1 = []; e1 = []; n1 = []; g1 = []; t1 = [];
    evalc('[P1, Pxx1, e1, n1, g1, t1] = zumka_lpsd_core(z, 1000, f, r, m, L, win, 2, o);');
    if taper
      % the density by the white-noise power the trend keeps, a tone's
      % power by its own share where at least half of it is kept
      keep = t1 >= 0.5;
      P1(keep) = P1(keep) ./ t1(keep);
    else
      P1 = P1 ./ g1;
    end
    Pxx1 = Pxx1 ./ g1;
    for opts = {{'Threads', 1}, {'Threads', 3}}
      [Pxx, fo, P, e, st] = zumka_lpsd(z, 1000, w{1}, 1000, opts{1}{:}, 'Progress', false, given{:});
      zt('check', zt('same', Pxx, Pxx1) && zt('same', P, P1) && zt('same', e, e1) && isequal(fo, f) && ...
         isequal(st.nav, n1) && st.overlap == overlap, ...
         sprintf('zumka_lpsd %s %s detrend %d overlap %g: the bits and counts of one core call', ...
                 w{1}, strjoin(cellfun(@num2str, opts{1}, 'UniformOutput', false), ' '), detrend, overlap));
    end
  end
end
% A sampling frequency that is not an integer: the core runs at fs = 1.
[Pxx, fo] = zumka_lpsd(z(1:5000), 99.5, 'Hanning', 50, 'Threads', 2, 'Detrend', 'none', 'Overlap', 0, 'Fast', false);
[f, r, m, L] = zumka_lpsd_plan(5000, 99.5, 50, 100, 2);
[~, Pxx1] = core(z(1:5000), 1, f, r, m, L, zt('quiet', @zumka_specwin, 'Hanning', 16));
zt('check', isequal(fo, f) && zt('same', Pxx, Pxx1 * (1 / 99.5)), 'fractional fs: the scaled bits');

%% zumka_lpsd: where the options start, and their refusals
s = z(1:20000);
[ref, fr] = zumka_lpsd(s, 1000, 'HFT248D', 300, 100, 2);
forms = { ...
  {'HFT248D', 300, 'Threads', 1}, ...
  {'HFT248D', 300, 100, 2, 'Progress', false, 'Threads', 2}, ...
  {'HFT248D', 300, 'progress', 0}, ...
  {'HFT248D', 300, [], [], 'THREADS', 0}};
for k = 1:numel(forms)
  [v, fv] = zumka_lpsd(s, 1000, forms{k}{:});
  zt('check', zt('same', v, ref) && isequal(fv, fr), sprintf('option form %d', k));
end
% An option name in the window's place starts the options: the default window.
[v] = zumka_lpsd(s, 1000, 'Threads', 2);
zt('check', isequal(v, zumka_lpsd(s, 1000, 'Hanning')), 'options in the window''s place');
[v] = zumka_lpsd(s, 1000, 'Hanning', 'Threads', 2);
zt('check', isequal(v, zumka_lpsd(s, 1000)), 'options after the window');
refusals = { ...
  {'Hanning', 'Threads'}, 'zumka:lpsd:badOption'; ...
  {'Hanning', 300, 'Speed', 2}, 'zumka:lpsd:badOption'; ...
  {'Hanning', 300, 'Threads', -1}, 'zumka:lpsd:badThreads'; ...
  {'Hanning', 300, 'Threads', 1.5}, 'zumka:lpsd:badThreads'; ...
  {'Hanning', 300, 'Threads', [1 2]}, 'zumka:lpsd:badThreads'; ...
  {'Hanning', 300, 'Threads', 'all'}, 'zumka:lpsd:badThreads'; ...
  {'Hanning', 300, 'Progress', 'yes'}, 'zumka:lpsd:badProgress'; ...
  {'Hanning', 300, 'Progress', NaN}, 'zumka:lpsd:badProgress'; ...
  {'Hanning', 300, 100, 2, 5, 'Threads', 1}, 'zumka:lpsd:tooManyInputs'};
for k = 1:size(refusals, 1)
  a = refusals{k, 1};
  [msg, id] = zt('raised', @() zumka_lpsd(s, 1000, a{:}));
  zt('check', strcmp(id, refusals{k, 2}), sprintf('refusal %s (%s)', refusals{k, 2}, msg));
end
msg = zt('raised', @() zumka_lpsd(s, 1000, 'Hanning', 300, 'Speed', 2));
zt('check', strncmp(msg, 'zumka_lpsd: ', 12) && ~isempty(strfind(msg, '''Speed''')), ...
   'an unknown option is named');

%% zumka_lpsd is quiet on a short run, with or without progress
text = evalc('P = zumka_lpsd(s, 1000, ''Hanning'', 300);');
zt('check', isempty(text), 'a short run prints nothing');

zt('end');
