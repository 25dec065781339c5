% Octave suite of zumka_lpsd_core (the MEX plug-in built for Octave),
% zumka_lpsd_plan and zumka_lpsd.  Needs toolbox/ and the built plug-ins on
% the path.  Prints "N passed, M failed" and exits with status 1 when a
% check fails.
1;




function [P, Pxx, enbw] = quiet_core(varargin)
  P = []; Pxx = []; enbw = [];
  evalc('[P, Pxx, enbw] = zumka_lpsd_core(varargin{:});');
end

function [S, Sxx, enbw] = reference_lpsd(x, fs, m, L, winargs)
  % The estimator written out one step at a time: a window of each length
  % from zumka_specwin, sin and cos per sample, one segment at a time in
  % ascending order.
  fs = fix(fs);
  nx = numel(x);
  S = zeros(numel(L), 1); Sxx = S; enbw = S;
  for j = 1:numel(L)
    nfft = floor(L(j) + 0.5);
    w = zt('quiet', @zumka_specwin, winargs{1}, nfft, winargs{2:end});
    win = w.win(:);
    phi = (6.283185307179586 * m(j)) / L(j);
    a = (0:nfft-1)' * phi;
    sk = sin(a) .* win;
    ck = win .* cos(a);
    nseg = fix(nx / nfft);
    total = 0;
    for i = 0:nseg-1
      re = 0; im = 0;
      for k = 1:nfft
        v = x(i * nfft + k);
        im = im + v * sk(k);
        re = re + v * ck(k);
      end
      mag = sqrt(re * re + im * im);
      total = total + mag * mag;
    end
    A = (2 * total) / nseg;
    enbw(j) = (fs * w.ws2) / (w.ws * w.ws);
    Sxx(j) = (A / fs) / w.ws2;
    S(j) = A / (w.ws * w.ws);
  end
end

function s = hand_window(name, psll)
  s = struct('name', name, 'alpha', 0, 'psll', psll, 'rov', 0, 'nenbw', 0, 'w3db', 0, ...
             'flatness', 0, 'ws', 0, 'ws2', 0, 'nfft', 0, 'win', 0);
end


zt('begin', 'lpsd');

randn('state', 42);
rand('state', 42);

%% Usage
x = randn(300, 1);
hann = zt('quiet', @zumka_specwin, 'Hanning', 8);
args = {x, 1000, [1 2], [1 1], [1.5 2.25], [100 37.5], hann};
zt('error', @() zumka_lpsd_core(args{:}), '### incorrect usage', 'no outputs: usage', 0);
zt('error', @() zumka_lpsd_core(args{1:6}), '### incorrect usage', 'six inputs: usage', 0);
usage = evalc('try, [a, b, c] = zumka_lpsd_core(1); catch, end');
zt('check', ~isempty(strfind(usage, ...
  '  usage:    function [P, Pxx, enbw] = zumka_lpsd_core(x, f, r, m, L); ')), 'usage text');

%% Bit for bit against the step-by-step estimator, windows from zumka_specwin
x = randn(300, 1) + 0.2;
m = [0, 1.25, 3, 0.4, 7.7, 2];
L = [4.5, 4.49, 60.2, 300.4, 37, 37.3];   % rounding both ways, 300 = nx, a repeat
cases = {{'Hanning'}, {'Rectangular'}, {'HFT248D'}, {'Kaiser', 150}, {'Kaiser', 99.9}, {'Nuttall4c'}};
for c = 1:numel(cases)
  wa = cases{c};
  st = zt('quiet', @zumka_specwin, wa{1}, 16, wa{2:end});
  [P, Pxx, enbw] = quiet_core(x, 1000.7, 1:6, 1:6, m, L, st);
  if numel(wa) > 1
    refargs = {wa{1}, fix(wa{2})};   % the core designs for the truncated level
  else
    refargs = wa;
  end
  [S, Sxx, E] = reference_lpsd(x, 1000.7, m, L, refargs);
  label = sprintf('bit for bit: %s', wa{1});
  zt('check', isequal(P, S) && isequal(Pxx, Sxx) && isequal(enbw, E), label);
  zt('check', isequal(size(P), [6 1]), [label ' (column)']);
end
% A name outside the catalogue selects the flat-top search for its level.
[P, Pxx] = quiet_core(x, 1000, 1:6, 1:6, m, L, hand_window('kaiser', 120.9));
[S, Sxx] = reference_lpsd(x, 1000, m, L, {'Flattop', 120});
zt('check', isequal(P, S) && isequal(Pxx, Sxx), 'unknown name: flat-top search');

%% Bad input: the decided refusals
good = {x, 1000, 1:6, 1:6, m, L, hann};
bad = { ...
  {1, 'abc', '### input 1 (x) must be a real double array.'}, ...
  {2, int32(1000), '### input 2 (fs) must be a real double array.'}, ...
  {3, [1 2 3 4 5 6] + 1i, '### input 3 (f) must be a real double array.'}, ...
  {5, true(1, 6), '### input 5 (m) must be a real double array.'}, ...
  {2, 0.999, '### fs = 0.999 is below 1 after truncation toward zero; it must be at least 1.'}, ...
  {2, NaN, '### fs is not a number.'}, ...
  {5, m(1:5), '### m has 5 values, fewer than the 6 frequencies of f.'}, ...
  {6, [L(1:5), 0.3], '### L(6) = 0.3 rounds to 0; segment lengths must round to 1..nx = 300.'}, ...
  {6, [L(1:2), 300.5, L(4:6)], '### L(3) = 300.5 rounds to 301; segment lengths must round to 1..nx = 300.'}, ...
  {6, [L(1:5), Inf], '### L(6) = inf is not finite; segment lengths must round to 1..nx = 300.'}, ...
  {7, rmfield(hann, 'win'), '### correct the input window structure.'}, ...
  {7, hand_window(repmat('a', 1, 100), 31), '### the window name has 100 characters; at most 99 are allowed.'}, ...
  {7, hand_window(3, 31), '### the window name (field ''name'') must be a character array.'}, ...
  {7, hand_window('Hanning', []), '### the window psll (field ''psll'') must be a non-empty real double array.'}, ...
  {7, hand_window('Hanning', 'x'), '### the window psll (field ''psll'') must be a non-empty real double array.'}, ...
  {7, hand_window('Kaiser', 20), '### Error creating window. Call to set_window failed.'}, ...
  };
for b = 1:numel(bad)
  in = good;
  in{bad{b}{1}} = bad{b}{2};
  zt('error', @() zumka_lpsd_core(in{:}), bad{b}{3}, sprintf('refusal "%s"', bad{b}{3}), 3);
end
% 99 characters are fine (and, outside the catalogue, a flat-top search).
[P, Pxx] = quiet_core(x, 1000, 1:6, 1:6, m, L, hand_window(repmat('a', 1, 99), 0));
zt('check', numel(P) == 6 && all(isfinite(P)), '99-character name');

%% zumka_lpsd_plan
nx = 100000; fs = 1000;
[f, r, m2, L2] = zumka_lpsd_plan(nx, fs);
zt('check', isequal(size(f), [1000 1]) && isequal(size(L2), [1000 1]), 'plan: default 1000 columns');
zt('check', abs(f(1) - fs * 2 / nx) < 1e-12 * f(1) && abs(f(end) - fs / 2) < 1e-9, 'plan: fmin and fmax');
d = diff(log(f));
zt('check', max(abs(d - d(1))) < 1e-9, 'plan: log spacing');
zt('check', all(L2 == round(L2)) && all(L2 >= 1 & L2 <= nx), 'plan: L integer in 1..nx');
zt('check', isequal(r, fs ./ L2) && isequal(m2, f ./ r), 'plan: r = fs/L, m = f/r');
% The resolution rule, written out per frequency.
ok = true;
g = log((fs / 2) / (fs * 2 / nx));
for j = 1:1000
  rp = f(j) * (exp(g / 999) - 1);
  if rp >= fs * 100 / nx
    rj = rp;
  elseif sqrt(fs * 100 / nx * rp) >= fs * 2 / nx
    rj = sqrt(fs * 100 / nx * rp);
  else
    rj = fs * 2 / nx;
  end
  ok = ok && L2(j) == round(fs / rj);
end
zt('check', ok, 'plan: resolution rule');
K = floor(nx ./ L2);
zt('check', min(K) >= 2 && K(end) > 100, 'plan: averages');
% Extreme plans stay within the core's limits.
ok = true;
for p = {{7, 1, 2, 1, 1}, {5, 48000, 2, 100, 2}, {1e6, 1, 3, 1, 1}, {1001, 3.5, 50, 1000, 500}}
  a = p{1};
  [f3, r3, m3, L3] = zumka_lpsd_plan(a{:});
  ok = ok && all(L3 >= 1 & L3 <= a{1}) && all(isfinite(m3)) && numel(f3) == a{3};
  y = randn(a{1}, 1);
  [P3] = quiet_core(y, max(1, fix(a{2})), f3, r3, m3, L3, hann);
  ok = ok && numel(P3) == a{3};
end
zt('check', ok, 'plan: extreme arguments');
for p = {{4, 1000}, {100, 0}, {100, 1000, 1}, {100, 1000, 10, 1, 2}, {100, 1000, 10, 5, 0.5}, {100.5, 1000}}
  msg = zt('raised', @() zumka_lpsd_plan(p{1}{:}));
  zt('check', strncmp(msg, 'zumka_lpsd_plan: ', 17), ...
    sprintf('plan refuses bad arguments (%s)', msg));
end

%% zumka_lpsd: white noise
% (consecutive segments, as they are counted here; test_lpsd_options.m
% covers the overlapped ones)
sigma = 2; fs = 1000; nx = 100000;
x = sigma * randn(nx, 1);
[Pxx, f, P, enbw] = zumka_lpsd(x, fs, 'Detrend', 'none', 'Overlap', 0);
[~, ~, ~, Lp] = zumka_lpsd_plan(nx, fs);
K = floor(nx ./ Lp);
level = 2 * sigma^2 / fs;
z = (Pxx / level - 1) .* sqrt(K);   % about unit spread: 1/sqrt(K) relative per frequency
zt('check', max(abs(z)) < 6, sprintf('white noise: every frequency within its spread (max z %.2f)', max(abs(z))));
avg = sum(K .* Pxx / level) / sum(K);
zt('check', abs(avg - 1) < 0.02, sprintf('white noise: level 2 sigma^2/fs (%.4f)', avg));
zt('check', std(z) > 0.5 && std(z) < 1.5, sprintf('white noise: spread as predicted (%.2f)', std(z)));

%% zumka_lpsd: a sine with a flat-top window
% (without detrending: a segment's mean, taken out, shows at the lowest
% frequencies, within the main lobe of the window around DC)
A = 3; f0 = 123.4;
t = (0:nx-1)' / fs;
x = A * sin(2 * pi * f0 * t + 0.3);
[Pxx, f, P] = zumka_lpsd(x, fs, 'HFT248D', 500, 'Detrend', 'none', 'Overlap', 0);
[~, j] = min(abs(f - f0));
w = zt('quiet', @zumka_specwin, 'HFT248D', 2);
tol = 10^(abs(w.flatness) / 10) - 1;
zt('check', abs(P(j) / (A^2 / 2) - 1) <= 1.5 * tol, ...
  sprintf('sine: P = A^2/2 within the flatness (%.3g, allowed %.3g)', P(j) / (A^2 / 2) - 1, 1.5 * tol));
far = abs(f - f0) > 0.2 * f0;
zt('check', max(P(far)) < 1e-10 * A^2, 'sine: nothing away from the line');

%% zumka_lpsd: window arguments and sampling frequencies
x = randn(5000, 1);
[a1] = zumka_lpsd(x, 100, {'Kaiser', 200}, 50);
[a2] = zumka_lpsd(x, 100, zt('quiet', @zumka_specwin, 'Kaiser', 4, 200), 50);
[a3] = zumka_lpsd(x, 100, 'Kaiser', 50);
[a4] = zumka_lpsd(x, 100, zt('quiet', @zumka_specwin, 'Kaiser', 4), 50);
zt('check', isequal(a1, a2) && isequal(a3, a4) && ~isequal(a1, a3), 'wrapper: window forms');
[Pi, fi, Si, Ei] = zumka_lpsd(x, 1000, [], 50);
[Pf, ff, Sf, Ef] = zumka_lpsd(x, 1000.5, [], 50);
zt('check', max(abs(Pf * 1000.5 ./ (Pi * 1000) - 1)) < 1e-12 && ...
  max(abs(Sf ./ Si - 1)) < 1e-12 && max(abs(Ef ./ Ei * 1000 / 1000.5 - 1)) < 1e-12, 'wrapper: fractional fs scaled');
[Ps, fs2] = zumka_lpsd(x, 0.25, [], 50);
zt('check', abs(fs2(end) - 0.125) < 1e-12 && all(isfinite(Ps)), 'wrapper: fs below 1');
for p = {{'abc', 1000}, {x, -1}, {x, [1 2]}, {x, 1000, 5}, {randn(3, 3, 3), 1000}, {randn(30, 2) + 1i, 1000}}
  msg = zt('raised', @() zumka_lpsd(p{1}{:}));
  zt('check', strncmp(msg, 'zumka_lpsd: ', 12), ...
    sprintf('wrapper refuses bad arguments (%s)', msg));
end

%% Window names: a name that names no window is an error naming the closest
for p = {{'hann', 'Hanning'}, {'hanning', 'Hanning'}, {'HANNING', 'Hanning'}, {'kaiser', 'Kaiser'}, ...
         {'flattop', 'Flattop'}, {'hft248', 'HFT248D'}, {'Blackman', ''}}
  [name, closest] = p{1}{:};
  for form = 1:3
    switch form
      case 1, w = name;
      case 2, w = {name, 100};
      case 3, w = zt('quiet', @zumka_specwin, 'Hanning', 4); w.name = name;   % a hand-made structure
    end
    [msg, id] = zt('raised', @() zumka_lpsd(x, 100, w, 50));
    zt('check', strcmp(id, 'zumka:lpsd:unknownWindow') && ...
      strncmp(msg, sprintf('zumka_lpsd: unknown window ''%s''', name), 22 + numel(name)) && ...
      (isempty(closest) || ~isempty(strfind(msg, ['''' closest '''']))), ...
      sprintf('window name %s (form %d) refused, naming %s (%s)', name, form, closest, msg));
  end
end
names = [cellstr(zt('quiet', @zumka_specwin)); {'Kaiser'; 'Flattop'}];
ok = true;
for k = 1:numel(names)
  ok = ok && strcmp(zumka_check_window(names{k}, 'zumka_lpsd'), names{k});
end
zt('check', ok && numel(names) == 33, 'every catalogue name, Kaiser and Flattop pass');
msg = zt('raised', @() zumka_check_window('hft'));
zt('check', ~isempty(strfind(msg, '''HFT70'', ''HFT90D'', ''HFT95''')), ...
  sprintf('a prefix names the first three names it begins (%s)', msg));
[~, id] = zt('raised', @() zumka_check_window(3, 'zumka_lcsd'));
zt('check', strcmp(id, 'zumka:lcsd:windowName'), 'the caller names the identifier');

%% Plans: no segment too short for an estimate, no NaN from a valid call
nx = 1e5; fs = 1000; sigma = 1;
x = sigma * randn(nx, 1);
for J = [2 3 5 10 12 20]
  [f, r, m, L] = zumka_lpsd_plan(nx, fs, J);
  zt('check', all(L >= 8) && all(m >= 15/16 - 1e-12) && all(floor(nx ./ L) >= 2) && ...
    abs(f(end) - fs / 2) < 1e-9, sprintf('plan J = %d: segments of at least 8 samples, a bin above DC', J));
  for wname = {'Hanning', 'Rectangular', 'HFT248D', 'Kaiser'}
    [Pxx, f, P, enbw] = zumka_lpsd(x, fs, wname{1}, J);
    % White noise: 2 sigma^2/fs at every frequency, the top one included.
    zt('check', all(isfinite([Pxx; P; enbw])) && all(Pxx > 0) && ...
      abs(Pxx(end) / (2 * sigma^2 / fs) - 1) < 0.15, ...
      sprintf('J = %d, %s: finite, white level at fs/2 (%.3f)', J, wname{1}, Pxx(end) / (2 * sigma^2 / fs)));
  end
end
% Records shorter than 8*Kmin samples: segments of floor(nx/Kmin).
[f, r, m, L] = zumka_lpsd_plan(5, 1, 4);
zt('check', isequal(L, [2; 2; 2; 2]) && all(m >= 0.8), 'plan of 5 samples: 2-sample segments, Kmin averages');
ok = true;
for p = {{1001, 3.5, 50, 1000, 500}, {11, 1, 5, 4, 4}, {2999, 1, 10, 2, 2}}
  [~, ~, ~, L3] = zumka_lpsd_plan(p{1}{:});
  ok = ok && all(floor(p{1}{1} ./ L3) >= p{1}{5});
end
zt('check', ok, 'plan: at least Kmin averages at every frequency');
Pshort = zumka_lpsd(randn(5, 1), 1, 'Hanning', 4);
zt('check', all(isfinite(Pshort)), 'spectrum of 5 samples is finite');

%% Errors of zumka_lpsd name its own arguments
for p = {{{zeros(0, 1), 1000}, 'zumka:lpsd:emptyX', 'zumka_lpsd: x is empty'}, ...
         {{ones(4, 1), 1000}, 'zumka:lpsd:shortRecord', 'zumka_lpsd: x has 4 samples; with Kmin = 2 it needs more than 4'}, ...
         {{ones(10, 1), 1000, [], [], [], 5}, 'zumka:lpsd:shortRecord', 'zumka_lpsd: x has 10 samples; with Kmin = 5 it needs more than 10'}, ...
         {{ones(100, 1), 1000, [], 1}, 'zumka:lpsd:badJdes', 'zumka_lpsd: Jdes must be an integer of at least 2'}, ...
         {{ones(100, 1), 1000, [], 10, 1, 2}, 'zumka:lpsd:badKdes', 'zumka_lpsd: Kdes must be at least Kmin'}, ...
         {{ones(100, 1), 1000, [], NaN}, 'zumka:lpsd:badJdes', 'zumka_lpsd: Jdes must be a real finite scalar'}}
  [args, id_want, msg_want] = p{1}{:};
  [msg, id] = zt('raised', @() zumka_lpsd(args{:}));
  zt('check', strcmp(id, id_want) && strcmp(msg, msg_want), ...
    sprintf('zumka_lpsd refusal %s (got [%s] %s)', id_want, id, msg));
end

zt('end');
