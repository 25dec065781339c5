% The lowest decades of zumka_lpsd on processes whose density is known
% exactly, with the defaults and with the estimate of before ('TrendFit',
% 'plain', 'Prewhiten', 'none'): a strong line over weak noise, a random
% walk, 1/f^4 over white noise, the 95 % interval and its degrees of
% freedom, a tone at a planned frequency, the coherence of unrelated
% signals, and the cost of detrending.  fs 1 kHz, 1e6 samples, means over
% R records (48 by default).  Run from the project's root after make:
%   octave-cli --no-history bench/lpsd_octave/lowest_decades.m
addpath('build/octave'); addpath('toolbox');
fs = 1000; N = 1e6;
R = 48;
if ~isempty(getenv('ZUMKA_RECORDS')), R = str2double(getenv('ZUMKA_RECORDS')); end
old = {'TrendFit', 'plain', 'Prewhiten', 'none'};
q = {'Progress', false};
printf('records: %d of %g samples\n', R, N);

%% a 50 Hz line of amplitude 1 over white noise of 1e-3
randn('state', 1); n = 1e-3 * randn(N, 1); t = (0:N - 1)' / fs; l = sin(2 * pi * 50 * t);
for w = {'Hanning', 'HFT248D'}
  for dt = {'mean', 'linear'}
    [Pn, f] = zumka_lpsd(n, fs, w{1}, 300, q{:}, 'Detrend', dt{1});
    Pl = zumka_lpsd(n + l, fs, w{1}, 300, q{:}, 'Detrend', dt{1});
    Pn0 = zumka_lpsd(n, fs, w{1}, 300, q{:}, 'Detrend', dt{1}, old{:});
    Pl0 = zumka_lpsd(n + l, fs, w{1}, 300, q{:}, 'Detrend', dt{1}, old{:});
    k = f < 0.1;
    printf('line, %s %s: worst Pxx(line + noise) / Pxx(noise) below 0.1 Hz x%.3f (before x%.1f)\n', ...
           w{1}, dt{1}, max(Pl(k) ./ Pn(k)), max(Pl0(k) ./ Pn0(k)));
  end
end

%% red noise: bias per decade, coverage
kinds = {'random walk', '1/f^4 over white'};
for ik = 1:2
  for w = {'Hanning', 'HFT248D'}
    acc = []; acc0 = []; in = []; in0 = []; ds = [];
    for r = 1:R
      randn('state', 100 * ik + r); e = randn(N, 1);
      if ik == 1
        x = cumsum(e); S = @(f) 2 / fs ./ (2 * sin(pi * f / fs)) .^ 2;
      else
        a = (2 * sin(pi / fs)) ^ 2; x = a * cumsum(cumsum(e)) + randn(N, 1);
        S = @(f) 2 / fs * (a ^ 2 ./ (2 * sin(pi * f / fs)) .^ 4 + 1);
      end
      [P, f, ~, ~, st] = zumka_lpsd(x, fs, w{1}, q{:});
      [P0, ~, ~, ~, st0] = zumka_lpsd(x, fs, w{1}, q{:}, old{:});
      acc(:, r) = P ./ S(f); acc0(:, r) = P0 ./ S(f); ds(r) = st.prewhiten;
      in(:, r) = st.ci(:, 1) <= S(f) & S(f) <= st.ci(:, 2);
      in0(:, r) = st0.ci(:, 1) <= S(f) & S(f) <= st0.ci(:, 2);
    end
    dec = floor(log10(f / f(1)) + 1e-9);
    b = arrayfun(@(k) mean(mean(acc(dec == k, :))), 0:max(dec));
    b0 = arrayfun(@(k) mean(mean(acc0(dec == k, :))), 0:max(dec));
    printf('%s, %s (orders %s): mean Pxx / true per decade from %.3g Hz %s (before %s); coverage of all frequencies %.3f (before %.3f)\n', ...
           kinds{ik}, w{1}, mat2str(unique(ds)), f(1), mat2str(b, 3), mat2str(b0, 3), mean(in(:)), mean(in0(:)));
  end
end

%% white noise: coverage of the top 3, empirical dof at fs/2 and at the
% lowest bins with 'linear' (2000 records of 40000 samples, 40
% frequencies: a variance needs many records)
for w = {'Hanning', 'HFT248D'}
  randn('state', 500);
  Xr = randn(40000, 2000);
  emp = @(Y) 2 * mean(Y, 2) .^ 2 ./ var(Y, 0, 2);
  [X, f, ~, ~, st] = zumka_lpsd(Xr, 1, w{1}, 40, q{:}, 'Units', 'psd');
  [X0, ~, ~, ~, st0] = zumka_lpsd(Xr, 1, w{1}, 40, q{:}, 'Units', 'psd', old{:});
  [L, ~, ~, ~, sl] = zumka_lpsd(Xr, 1, w{1}, 40, q{:}, 'Units', 'psd', 'Detrend', 'linear');
  [L0, ~, ~, ~, sl0] = zumka_lpsd(Xr, 1, w{1}, 40, q{:}, 'Units', 'psd', 'Detrend', 'linear', old{:});
  clear Xr
  S = 2;
  top = numel(f) - 2:numel(f);
  in = squeeze(st.ci(top, 1, :)) <= S & S <= squeeze(st.ci(top, 2, :));
  e = emp(X); e0 = emp(X0); el = emp(L); el0 = emp(L0);
  printf('white, %s: top-3 coverage %.3f; empirical dof / stats.dof at fs/2 %.2f; lowest 5 with linear %s (before %s)\n', ...
         w{1}, mean(in(:)), e(end) / st.dof(end), mat2str((el(1:5) ./ sl.dof(1:5))', 2), mat2str((el0(1:5) ./ sl0.dof(1:5))', 2));
end

%% a tone at the 3rd planned frequency, P / (A^2/2) averaged over phases
t = (0:N - 1)';
for w = {'Hanning', 'HFT248D'}
  [~, f, ~, ~, st] = zumka_lpsd(randn(N, 1), fs, w{1}, q{:});
  P = 0; P0 = 0;
  for ph = (0:7) * pi / 4
    x = sin(2 * pi * f(3) / fs * t + ph);
    [~, ~, p] = zumka_lpsd(x, fs, w{1}, q{:}, 'Prewhiten', 'none');
    [~, ~, p0] = zumka_lpsd(x, fs, w{1}, q{:}, old{:});
    P = P + p(3) / 8; P0 = P0 + p0(3) / 8;
  end
  printf('tone at f(3), %s: P / (A^2/2) %.3f (before %.3f); tone share %.3f, marked %d\n', w{1}, P / 0.5, P0 / 0.5, st.tone(3), st.toneRemoved(3));
end

%% coherence of unrelated signals at 4-10 averages
C = []; B = [];
for r = 1:R
  randn('state', 900 + r);
  [c, f, nav, sc] = zumka_lcohere(randn(2e5, 1), randn(2e5, 1), fs, q{:});
  C(:, r) = c; B = sc.bias;
end
k = nav >= 4 & nav <= 10;
printf('coherence of unrelated signals, nav 4-10: mean / (1/nav) %.3f; mean / stats.bias %.3f\n', ...
       mean(mean(C(k, :), 2) .* nav(k)), mean(mean(C(k, :), 2) ./ B(k)));

%% cost of detrending in the default fast mode (1e7 samples, all threads, best of 3)
randn('state', 3); x = randn(1e7, 1);
cfg = {{'Detrend', 'none'}, {'Detrend', 'mean', 'Prewhiten', 'none'}, {'Detrend', 'linear', 'Prewhiten', 'none'}, ...
       {'Detrend', 'mean', old{:}}, {'Detrend', 'linear', old{:}}, {}};
names = {'none', 'mean', 'linear', 'mean (before)', 'linear (before)', 'defaults (prewhitening pilot)'};
T = inf(1, numel(cfg));
for rep = 1:3
  for c = 1:numel(cfg)
    tic; Pc = zumka_lpsd(x, fs, q{:}, cfg{c}{:}); T(c) = min(T(c), toc);
  end
end
for c = 1:numel(cfg)
  printf('cost, %s: %.3f s, %.2fx none\n', names{c}, T(c), T(c) / T(1));
end
