% The statistics of the log-frequency estimates: zumka_lpsd_plan with
% overlapped segments, the degrees of freedom of overlapped averages
% (lpsd_dof) and the confidence interval built on them (lpsd_ci).  Needs
% toolbox/ and the built plug-ins on the path; the private helpers are
% reached through the private folder beside zumka_lpsd_plan.
1;

function K = averages(nx, L, overlap)
  % Segments of length L a record of nx samples holds at this overlap
  % (percent): starts floor(i*D + 0.5), D = max(1, L*(1 - overlap/100)).
  D = max(1, L * (1 - overlap / 100));
  K = floor((nx - L) ./ D) + 1;
end

function t = starts(K, D)
  t = floor((0:K-1)' * D + 0.5);
end

function nu = dof_pairs(w, K, D)
  % Degrees of freedom from the double sum over every pair of segments,
  % the window's autocorrelation taken from a full convolution.
  w = w(:);
  n = numel(w);
  c = conv(w, flipud(w));
  rho = c(n:end) / c(n);   % lags 0..n-1
  t = starts(K, D);
  lag = abs(t - t');
  r2 = zeros(size(lag));
  r2(lag < n) = rho(lag(lag < n) + 1) .^ 2;
  nu = 2 * K^2 / sum(r2(:));
end

function w = window_of(name, n)
  s = zt('quiet', @zumka_specwin, name, n);
  w = s.win(:);
end

zt('begin', 'lpsd statistics');
addpath(fullfile(fileparts(which('zumka_lpsd_plan')), 'private'));

%% zumka_lpsd_plan without overlap: the plans of before, bit for bit
% (md5 of [f; r; m; L] as the planner without an overlap argument gave them)
plans = {
  {{100000, 1000}, '8a25917a688729cc8507d3d2b396690c'}
  {{100000, 1000, 12}, '0e975277f1a5496b9d243cc6e0e122f9'}
  {{1048576, 48000, 500, 50, 4}, 'eff5c411bd3c96a78a278a7d36d78e86'}
  {{12, 1, 4, 2, 2}, '5ddb982ea5e50523807f0c3a3d452152'}
  {{1000000, 1, 2000, 200, 10}, 'fb015442d40d3831b686ec3d9164e7e5'}
  {{5000, 10, 300, 10, 10}, '9ae0f5423beab81c5edd733d88a10806'}
  {{10000000, 1000, 100, 1000, 3}, '92f1aea75b31d83f64d10c22be263a86'}
  {{7, 2.5, 3, 1, 1}, '15c9ec0446b1a4452b9b4bf98a417664'}
  {{10000, 1, 100, 25.5, 1.5}, '470cbb7f7b693b00d7b4ad1fd6dabbb9'}
  {{123457, 3.3, [], 100, []}, '5c4724ddc3ecf800bd8d818ce00b5c42'}
  {{65536, 16384, 1000, 100, 2}, '0adec9d088001a0064c0da01aaa36a75'}
  {{31, 1, 2, 2, 2}, '1ec400905b11db7f924fe42c2b84233e'}
};
for c = 1:numel(plans)
  a = plans{c}{1};
  a(end+1:5) = {[]};
  [f, r, m, L] = zumka_lpsd_plan(a{:});
  h = hash('md5', char(typecast([f; r; m; L], 'uint8')(:)'));
  [f0, r0, m0, L0] = zumka_lpsd_plan(a{:}, 0);
  [fe, re, me, Le] = zumka_lpsd_plan(a{:}, []);
  zt('check', strcmp(h, plans{c}{2}) && zt('same', [f; r; m; L], [f0; r0; m0; L0]) && ...
     zt('same', [f; r; m; L], [fe; re; me; Le]), ...
     sprintf('plan %s: the same bits without overlap, with overlap 0 and []', mat2str([a{:}])));
end

%% zumka_lpsd_plan with overlap
% Every frequency has at least Kmin overlapped averages (at least ceil(Kmin):
% averages are whole segments), no NaN, segments of at least 8 samples
% where the record allows them, the frequencies of the plan without
% overlap, and a segment at least as long as with less overlap (from the
% first overlap on where Kmin is not an integer: without overlap the plan
% keeps its floor(nx/Kmin), which may hold only floor(Kmin) segments).
% Longer somewhere unless the caps bind everywhere (few frequencies) or
% one average is all that is asked for.
plans = {{1e5, 1000, 1000, 100, 2}, {1e5, 1000, 12, 100, 2}, {2^20, 48000, 500, 50, 4}, ...
         {5000, 10, 300, 10, 10}, {1e4, 1, 100, 25.5, 1.5}, {1e7, 1e3, 100, 1000, 3}, ...
         {31, 1, 5, 2, 2}, {12, 1, 4, 2, 2}, {7, 2.5, 3, 1, 1}, {1001, 3.5, 50, 1000, 500}};
overlaps = [0 25 50 66.7 75 82 90 99 99.99];
for c = 1:numel(plans)
  a = plans{c};
  [nx, Kmin] = deal(a{1}, a{5});
  [f0, ~, ~, Lprev] = zumka_lpsd_plan(a{:});
  if Kmin ~= fix(Kmin)
    [~, ~, ~, Lprev] = zumka_lpsd_plan(a{:}, overlaps(2));
  end
  ok_count = true; ok_finite = true; ok_f = true; ok_grow = true; ok_short = true; longer = false;
  for ov = overlaps(2:end)
    [f, r, m, L] = zumka_lpsd_plan(a{:}, ov);
    K = averages(nx, L, ov);
    ok_count = ok_count && all(K >= ceil(Kmin));
    ok_finite = ok_finite && all(isfinite([f; r; m; L])) && all(L == fix(L)) && all(L >= 1) && ...
                isequal(r, a{2} ./ L) && isequal(m, f ./ r);
    ok_f = ok_f && zt('same', f, f0);
    ok_grow = ok_grow && all(L >= Lprev);
    longer = longer || any(L > Lprev);
    % 8 samples where 8-sample segments hold Kmin averages
    ok_short = ok_short && (all(L >= 8) || averages(nx, 8, ov) < Kmin);
    Lprev = L;
  end
  label = sprintf('plan %s with overlap', mat2str([a{:}]));
  zt('check', ok_count, [label ': at least Kmin averages at every frequency']);
  zt('check', ok_finite, [label ': finite, integer L, r = fs/L, m = f/r']);
  zt('check', ok_f, [label ': the frequencies of the plan without overlap']);
  zt('check', ok_grow && (longer || a{3} < 50 || a{4} == 1), [label ': segments grow with the overlap']);
  zt('check', ok_short, [label ': segments of at least 8 samples']);
end
% Kdes = Kmin: where the log spacing asks for a resolution coarser than Kdes
% averages give, a frequency has exactly Kmin (= Kdes) averages, counted
% with the overlap, at every overlap.
nx = 1e6; fs = 1;
for ov = [0 50 75 82]
  [f, r, m, L] = zumka_lpsd_plan(nx, fs, 300, 5, 5, ov);
  g = log((fs / 2) / (fs * 5 / nx));
  rp = f * (exp(g / 299) - 1);
  K = averages(nx, L, ov);
  low = rp < fs * (1 + 4 * (1 - ov / 100)) / nx;
  zt('check', nnz(low) > 10 && all(K(low) == 5) && all(K(~low) >= 5) && K(end) > 100, ...
     sprintf('Kdes = Kmin = 5 at overlap %g: the coarse frequencies have 5 averages', ov));
end
% The lowest frequency of a record of few averages has the longest segment
% that Kmin averages allow: 1500 of 3000 samples without overlap, 2000 at
% 50 % (starts 0 and 1000).
[~, ~, ~, L0] = zumka_lpsd_plan(3000, 1, 50, 3, 2);
[~, ~, ~, L5] = zumka_lpsd_plan(3000, 1, 50, 3, 2, 50);
zt('check', L0(1) == 1500 && L5(1) == 2000 && max(L5) == 2000 && averages(3000, 2000, 50) == 2 && ...
   averages(3000, 2001, 50) == 1 && sum(L5) > sum(L0), 'Kmin = 2 at 50 %: the longest segment holds two averages');

% Refusals name the overlap.
for v = {100, 100.5, -1, -eps, NaN, Inf, -Inf, 1i, [10 20], 'a', true, {50}}
  [msg, id] = zt('raised', @() zumka_lpsd_plan(1e4, 1, 100, 10, 2, v{1}));
  zt('check', strcmp(id, 'zumka:lpsd_plan:badOverlap') && strncmp(msg, 'zumka_lpsd_plan: overlap ', 25), ...
     sprintf('overlap %s refused (%s: %s)', disp(v{1}), id, msg));
end
for v = {0, 99.999, single(50), int8(50)}
  [msg, id] = zt('raised', @() zumka_lpsd_plan(1e4, 1, 100, 10, 2, v{1}));
  zt('check', isempty(id), sprintf('overlap %s accepted (%s)', disp(v{1}), msg));
end
[msg, id] = zt('raised', @() zumka_lpsd_plan(1e4));
zt('check', strcmp(id, 'zumka:lpsd_plan:usage') && ~isempty(strfind(msg, 'overlap')), 'usage names overlap');

%% lpsd_dof
% Without overlap the segments do not meet: 2K whatever the window.
ok = true;
for name = {'Rectangular', 'Hanning', 'HFT90D', 'HFT248D'}
  for n = [8 91 256]
    w = window_of(name{1}, n);
    for K = [1 2 7 1000]
      ok = ok && lpsd_dof(w, K, n) == 2 * K;
    end
  end
end
zt('check', ok, 'no overlap: nu = 2K');

% Against the double sum over segment pairs, for integer and fractional
% shifts D = nfft*(1 - overlap) (the lags of a fractional shift are the
% actual differences of the rounded segment starts).
worst = 0;
for name = {'Hanning', 'HFT90D', 'Rectangular'}
  for n = [64 97 250]
    w = window_of(name{1}, n);
    for ov = [0 50 75 82 76 99]
      D = max(1, n * (1 - ov / 100));
      for K = [1 2 5 40 333]
        worst = max(worst, abs(lpsd_dof(w, K, D) / dof_pairs(w, K, D) - 1));
      end
    end
  end
end
zt('check', worst < 1e-12, sprintf('nu agrees with the sum over segment pairs (%.1e)', worst));
% Several frequencies in one call.
ws = {window_of('Hanning', 64), window_of('HFT90D', 97), window_of('HFT90D', 250)};
Ks = [3; 40; 333]; Ds = [32; 97 * 0.18; 60];
nu = lpsd_dof(ws, Ks, Ds);
zt('check', isequal(size(nu), [3 1]) && nu(1) == lpsd_dof(ws{1}, 3, 32) && nu(2) == lpsd_dof(ws{2}, 40, 97 * 0.18) && ...
   nu(3) == lpsd_dof(ws{3}, 333, 60) && isequal(lpsd_dof(ws{2}, Ks, 97 * 0.18), ...
   [lpsd_dof(ws{2}, 3, 97 * 0.18); lpsd_dof(ws{2}, 40, 97 * 0.18); lpsd_dof(ws{2}, 333, 97 * 0.18)]), ...
   'one column for several frequencies, a shared window');

% Hanning at 50 %: segments half a length apart correlate with
% rho(n/2) = sum_{k<n/2} sin(2 pi k/n)^2/4 / (3n/8) = 1/6 (n even), the
% next ones do not meet: nu = 2K/(1 + 2(1 - 1/K)/36).
w = window_of('Hanning', 1000);
rho = (w(1:500)' * w(501:1000)) / (w' * w);
zt('check', abs(rho - 1/6) < 1e-14, sprintf('Hanning: rho at half a segment is 1/6 (%.15f)', rho));
ok = true;
for K = [2 10 1000]
  ok = ok && abs(lpsd_dof(w, K, 500) / (2 * K / (1 + 2 * (1 - 1/K) * rho^2)) - 1) < 1e-14;
end
zt('check', ok, 'Hanning at 50 %: nu = 2K/(1 + 2(1 - 1/K) rho^2)');

% Long windows: few lags below 50 % overlap, many (and the transform) near
% 100 %; against the pair sum with the autocorrelation from a transform.
n = 2^18;
w = window_of('HFT90D', n);
a = real(ifft(abs(fft(w, 2^20)) .^ 2));
rho = a(1:n) / a(1);
worst = 0;
for c = {{2000, n * 0.7}, {2000, n * 0.18}, {1000, 700}, {1000, 700.5}, {300, 37.25}}
  [K, D] = deal(c{1}{:});
  t = starts(K, D);
  lag = abs(t - t');
  r2 = zeros(size(lag));
  r2(lag < n) = rho(lag(lag < n) + 1) .^ 2;
  worst = max(worst, abs(lpsd_dof(w, K, D) / (2 * K^2 / sum(r2(:))) - 1));
end
zt('check', worst < 1e-9, sprintf('2^18-sample window, up to 7000 lags (%.1e)', worst));

%% lpsd_ci
% Quantiles of chi-squared tables (to the digits printed there); nu = 2 in
% closed form, q(prob) = -2 log(1 - prob).
ok = true;
for c = {{1, 0.0009821, 5.0239}, {10, 3.2470, 20.4832}, {30, 16.7908, 46.9792}, {100, 74.2219, 129.5612}}
  [nu, ql, qu] = deal(c{1}{:});
  [lo, hi] = lpsd_ci(1, nu);
  ok = ok && abs(lo / (nu / qu) - 1) < 1e-4 && abs(hi / (nu / ql) - 1) < 1e-4;
end
zt('check', ok, '95 % quantiles of 1, 10, 30 and 100 degrees of freedom');
ok = true;
for p = [0.5 0.9 0.95 0.99]
  [lo, hi] = lpsd_ci(3, 2, p);
  ok = ok && abs(lo / (3 * 2 / (-2 * log((1 - p) / 2))) - 1) < 1e-13 && ...
       abs(hi / (3 * 2 / (-2 * log(1 - (1 - p) / 2))) - 1) < 1e-13;
end
zt('check', ok, 'two degrees of freedom in closed form, levels 0.5 to 0.99');
% Frequencies down, channels along the third dimension, one nu per frequency.
P = cat(3, [1; 2; 3], [10; 20; 30]);
nu = [2; 20; 200];
[lo, hi] = lpsd_ci(P, nu);
[lo1, hi1] = lpsd_ci([1; 2; 3], nu);
zt('check', isequal(size(lo), [3 1 2]) && isequal(size(hi), [3 1 2]) && isequal(lo(:, :, 1), lo1) && ...
   isequal(hi(:, :, 1), hi1) && max(abs(lo(:, :, 2) ./ lo1 - 10)) < 1e-14 && all(lo(:) < P(:) & P(:) < hi(:)), ...
   'channels along the third dimension');
% Wider with fewer degrees of freedom, narrower with more.
[lo, hi] = lpsd_ci(ones(4, 1), [2; 8; 32; 1e4]);
zt('check', all(diff(hi - lo) < 0) && abs(hi(4) - lo(4) - 2 * 1.96 * sqrt(2 / 1e4)) < 1e-3, ...
   'width falls with nu, normal limit');

%% The plug-ins' query forms: plan, dof, interval, constants
% The plan form is zumka_lpsd_plan's arithmetic, bit for bit, trailing
% inputs left out or [] for their defaults; zumka_lcsd_core serves it too.
ok = true;
for c = {{{1e5, 1000}, {1e5, 1000, [], [], [], []}}, {{1e5, 1000, 300, 100, 2, 82}, {1e5, 1000, 300, 100, 2, 82}}, ...
         {{500, 1}, {500, 1, []}}, {{1000, 1e308}, {1000, 1e308}}, {{7, 2.5, 3, 1, 1}, {7, 2.5, 3, 1, 1, 0}}}
  [a, b] = deal(c{1}{:});
  [f, r, m, L] = zumka_lpsd_plan(a{:});
  [f1, r1, m1, L1] = zumka_lpsd_core('plan', b{:});
  [f2, r2, m2, L2] = zumka_lcsd_core('plan', b{:});
  f3 = zumka_lpsd_core('plan', b{:});
  ok = ok && zt('same', [f; r; m; L], [f1; r1; m1; L1]) && zt('same', [f; r; m; L], [f2; r2; m2; L2]) && ...
       zt('same', f, f3);
end
zt('check', ok, 'plan form: the bits of zumka_lpsd_plan, from both plug-ins');
refusals = {
  {{'plan', 100.5, 1}, 'badNx'}, {{'plan', 2^53 + 2, 1}, 'badNx'}, {{'plan', [], 1}, 'badNx'}, ...
  {{'plan', 1e4, 0}, 'badFs'}, {{'plan', 1e4, NaN}, 'badFs'}, {{'plan', 1e6, 1e-305}, 'badFs'}, ...
  {{'plan', 1e4, 1, 1}, 'badJdes'}, {{'plan', 100, 1, 101}, 'badJdes'}, {{'plan', 1e4, 1, 10, 1, 2}, 'badKdes'}, ...
  {{'plan', 1e4, 1, 10, 10, 0.5}, 'badKmin'}, {{'plan', 4, 1, 2}, 'shortRecord'}, ...
  {{'plan', 1e4, 1, 10, 10, 2, 100}, 'badOverlap'}, {{'plan', 1e4, 1, 10, 10, 2, [1 2]}, 'badOverlap'}, ...
  {{'plan', 1e4}, 'usage'}, {{'plan', 1e4, 1, 10, 10, 2, 0, 0, 0, 0}, 'usage'}, ...
  {{'plan', 1e4, 1, 10, 10, 2, 0, 1e-9, 0.4}, 'badRange'}, {{'plan', 1e4, 1, 10, 10, 2, 0, 0.1, 0.6}, 'badRange'}, ...
  {{'plan', 1e4, 1, 10, 10, 2, 0, 0.3, 0.2}, 'badRange'}, {{'plan', 1e4, 1, 10, 10, 2, 0, NaN}, 'badRange'}, ...
  {{'plan_at', 1e4, 1, [0.3 0.2]}, 'badRange'}, {{'plan_at', 1e4, 1, 'f'}, 'badRange'}, ...
  {{'plan_at', 1e4, 1}, 'usage'}, {{'plan_at', 1e4, 0, 0.2}, 'badFs'}, ...
  {{'dof', ones(8, 1), 2}, 'usage'}, {{'dof', ones(8, 1), [], 4}, 'badInput'}, ...
  {{'dof', ones(8, 1), [2 3], [4 5 6]}, 'badInput'}, {{'dof', ones(3, 1), 2, 1, 10}, 'badInput'}, ...
  {{'dof', struct('a', 1), 1000, 2, 500}, 'badWindow'}, ...
  {{'interval', 1, 10, 1}, 'badInput'}, {{'interval', 1, 10, 0}, 'badInput'}, ...
  {{'interval', ones(3, 2), [1 2]}, 'badInput'}, {{'interval', 1i, 10}, 'badInput'}, {{'interval', 1}, 'usage'}, ...
  {{'constants', 1}, 'usage'}};
for c = 1:numel(refusals)
  [args, what] = deal(refusals{c}{:});
  [msg, id] = zt('raised', @() zumka_lpsd_core(args{:}));
  zt('check', strcmp(id, ['zumka:lpsd_core:' what]) && ~isempty(strfind(msg, '### ')), ...
     sprintf('%s form refused (%s): %s', args{1}, what, msg));
end
[~, id] = zt('raised', @() zumka_lcsd_core('plan', 100.5, 1));
zt('check', strcmp(id, 'zumka:lcsd_core:badNx'), 'zumka_lcsd_core names itself in its refusals');
for form = {{'plan', 1e4}, {'dof', ones(8, 1), 2}, {'interval', 1}, {'constants', 1}}
  [msg, id] = zt('raised', @() zumka_lcsd_core(form{1}{:}));
  zt('check', strcmp(id, 'zumka:lcsd_core:usage') && ~isempty(strfind(msg, ['zumka_lcsd_core(''' form{1}{1} ''''])), ...
     sprintf('the usage of the %s form names the plug-in called: %s', form{1}{1}, msg));
end
% Words that are no query form stay the calls they were.
[~, id] = zt('raised', @() zumka_lpsd_core('plans', 1e4, 1));
zt('check', strcmp(id, 'zumka:lpsd_core:usage'), 'an unknown word is the usage error');

% dof with a window structure: the double sum over segment pairs with the
% window of each length, 2K where the segments do not meet.
win = zt('quiet', @zumka_specwin, 'HFT90D', 2);
L = [3000; 1000; 250; 97; 97; 64]; K = [2; 7; 40; 333; 1; 5]; D = [3000; 240; 62.5; 97 * 0.18; 40; 64];
nu = zumka_lpsd_core('dof', win, L, K, D);
want = zeros(6, 1);
for j = 1:6
  want(j) = dof_pairs(window_of('HFT90D', L(j)), K(j), D(j));
end
zt('check', isequal(size(nu), [6 1]) && max(abs(nu ./ want - 1)) < 1e-12 && nu(1) == 4 && nu(5) == 2 && nu(6) == 10, ...
   sprintf('dof form with a window structure against the pair sum (%.1e)', max(abs(nu ./ want - 1))));
nu1 = zumka_lpsd_core('dof', win, 1000, [2; 7; 40], 240);
zt('check', isequal(size(nu1), [3 1]) && nu1(2) == nu(2), 'dof form: one value serves every frequency');

% interval: one nu, one per row, one per element; the size of P
P = reshape(1:12, 3, 2, 2);
[lo, hi] = zumka_lpsd_core('interval', P, [10; 100; 1000], 0.9);
[lo1, hi1] = zumka_lpsd_core('interval', P(:, 1, 1), [10; 100; 1000], 0.9);
[lo2, hi2] = zumka_lpsd_core('interval', P, repmat([10; 100; 1000], [1 2 2]), 0.9);
lo3 = zumka_lpsd_core('interval', P, 10);
[lo4, hi4] = zumka_lpsd_core('interval', 1, 10, []);
zt('check', isequal(size(lo), [3 2 2]) && isequal(lo(:, 1, 1), lo1) && isequal(hi(:, 1, 1), hi1) && ...
   isequal(lo, lo2) && isequal(hi, hi2) && all(lo(:) < P(:) & P(:) < hi(:)) && isequal(size(lo3), [3 2 2]) && ...
   abs(lo4 / (10 / 20.4832) - 1) < 1e-4 && abs(hi4 / (10 / 3.2470) - 1) < 1e-4, ...
   'interval form: nu by row or element, the size of P, 0.95 by default');
c = zumka_lpsd_core('constants');
zt('check', isstruct(c) && all(isfield(c, {'block_samples', 'state_doubles', 'dof_exact', 'dof_model', 'plan_bytes'})) && ...
   all(structfun(@(v) isscalar(v) && v >= 1 && v == fix(v), c)), 'constants form: the library''s sizes');

%% Coverage on white noise
% Averaged periodograms written out here: windowed segments of n samples
% starting at floor(i*D + 0.5), no detrending, a few integer bins away
% from DC and Nyquist, normalised so that white noise of unit variance has
% level 1.  The 95 % interval from lpsd_dof and lpsd_ci holds 1 in 93 to
% 97 % of the estimates.
randn('state', 20240611);
R = 2000; n = 90; nx = 1000; bins = [12 22 32];
fprintf('coverage of the 95 %% interval (%d records of %d samples, %d-sample segments, bins %s):\n', ...
        R, nx, n, mat2str(bins));
for name = {'Hanning', 'HFT90D'}
  s = zt('quiet', @zumka_specwin, name{1}, n);
  w = s.win(:);
  E = exp(-2i * pi * bins(:) * (0:n-1) / n) .* w';
  for ov = [0 s.rov 90]
    D = max(1, n * (1 - ov / 100));
    K = floor((nx - n) / D) + 1;
    idx = starts(K, D)' + (1:n)';
    x = randn(nx, R);
    seg = reshape(x(idx(:), :), n, K * R);
    P = reshape(abs(E * seg) .^ 2 / (w' * w), numel(bins), K, R);
    P = reshape(mean(P, 2), [], 1);
    nu = lpsd_dof(w, K, D);
    [lo, hi] = lpsd_ci(P, nu);
    cover = mean(lo <= 1 & 1 <= hi);
    [lo, hi] = lpsd_ci(P, 2 * K);
    naive = mean(lo <= 1 & 1 <= hi);
    fprintf('  %-7s overlap %2g %%: K = %2d, nu = %6.2f: %.2f %% (nu = 2K: %.2f %%)\n', ...
            name{1}, ov, K, nu, 100 * cover, 100 * naive);
    zt('check', cover >= 0.93 && cover <= 0.97, ...
       sprintf('%s at %g %%: 95 %% interval covers %.2f %%', name{1}, ov, 100 * cover));
    if ov == 90
      zt('check', naive < 0.93, sprintf('%s at %g %%: nu = 2K covers only %.2f %%', name{1}, ov, 100 * naive));
    end
  end
end

zt('end');
