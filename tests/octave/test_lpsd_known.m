% zumka_lpsd on processes whose density is known exactly: white noise, a
% random walk (1/f^2), 1/f^4 over white noise (crossing at 1 Hz), a strong
% line over weak noise, and tones at planned frequencies.  Means over many
% records per decade of frequency against the truth, for the default
% window and HFT248D; the coverage of the 95 % interval on red noise; the
% estimate of before ('TrendFit', 'plain', 'Prewhiten', 'none') on the
% same records misses the bounds, so they tell the rules apart.  Needs
% toolbox/ and the built plug-ins on the path.
1;

function [x, S] = process(kind, N, fs, seed)
  % One record and the one-sided density of its process, S(f).
  randn('state', seed);
  e = randn(N, 1);
  switch kind
    case 'white'
      x = e;
      S = @(f) 2 / fs * ones(size(f));
    case 'random walk'
      x = cumsum(e);
      S = @(f) 2 / fs ./ (2 * sin(pi * f / fs)) .^ 2;
    case '1/f^4 over white'
      a = (2 * sin(pi * 1 / fs)) ^ 2;   % the two equal at 1 Hz
      x = a * cumsum(cumsum(e)) + randn(N, 1);
      S = @(f) 2 / fs * (a ^ 2 ./ (2 * sin(pi * f / fs)) .^ 4 + 1);
  end
end

zt('begin', 'lpsd known densities');
fs = 1000; N = 1e5; R = 64; J = 200;
kinds = {'white', 'random walk', '1/f^4 over white'};
wins = {'Hanning', 'HFT248D'};
old = {'TrendFit', 'plain', 'Prewhiten', 'none'};
q = {'Progress', false};

%% Bias per decade and coverage per band
for ik = 1:numel(kinds)
  for iw = 1:numel(wins)
    ratio = []; ratio0 = []; inside = []; orders = [];
    for r = 1:R
      [x, S] = process(kinds{ik}, N, fs, 1000 * ik + 10 * iw + r);
      [P, f, ~, ~, st] = zumka_lpsd(x, fs, wins{iw}, J, q{:});
      P0 = zumka_lpsd(x, fs, wins{iw}, J, q{:}, old{:});
      ratio(:, r) = P ./ S(f);
      ratio0(:, r) = P0 ./ S(f);
      inside(:, r) = st.ci(:, 1) <= S(f) & S(f) <= st.ci(:, 2);
      orders(r) = st.prewhiten;
    end
    label = sprintf('%s, %s', kinds{ik}, wins{iw});
    dec = floor(log10(f / f(1)));
    b = arrayfun(@(k) mean(mean(ratio(dec == k, :))), 0:max(dec));
    b0 = arrayfun(@(k) mean(mean(ratio0(dec == k, :))), 0:max(dec));
    % the lowest decade has the fewest averages: its mean scatters most
    ok = abs(b(1) - 1) <= 0.15 && all(abs(b(2:end) - 1) <= 0.1);
    zt('check', ok, sprintf('%s: mean / truth per decade %s within 10 %% (15 %% in the lowest)', label, mat2str(b, 3)));
    if ~strcmp(kinds{ik}, 'white')
      zt('check', b0(1) > 1.1, sprintf('%s: the estimate of before is too high in the lowest decade (%s)', ...
                                     label, mat2str(b0, 3)));
    end
    nf = numel(f);
    bands = {1:5, 6:20, 21:nf-3, nf-2:nf};
    c = cellfun(@(bb) mean(mean(inside(bb, :))), bands);
    zt('check', all(c >= 0.9), sprintf('%s: 95 %% coverage per band %s at least 0.90', label, mat2str(c, 3)));
    zt('check', strcmp(kinds{ik}, 'white') == all(orders == 0), ...
       sprintf('%s: prewhitened on red noise only (orders %s)', label, mat2str(unique(orders))));
    printf('%s: orders %s, bias per decade %s (before %s), coverage %s\n', label, ...
           mat2str(unique(orders)), mat2str(b, 3), mat2str(b0, 3), mat2str(c, 3));
  end
end

%% The cross functions take the same differences: on a random walk the
% cross density of x with itself is its density, the response of y = 2 x
% is 2, and the coherence of x with a copy plus noise is that of the
% levels
randn('state', 5); x = cumsum(randn(1e5, 1));
[P, f, ~, ~, st] = zumka_lpsd(x, fs, q{:});
Pxy = zumka_lcsd(x, x, fs, q{:});
zt('check', st.prewhiten == 1 && max(abs(real(Pxy) ./ P - 1)) < 1e-12, ...
   'random walk: prewhitened, zumka_lcsd(x, x) is zumka_lpsd(x)');
H = zumka_ltfe(x, 2 * x + 1, fs, q{:});
zt('check', max(abs(H - 2)) < 1e-9, 'random walk: zumka_ltfe of 2 x + 1 is 2 at every frequency');
[P2, ~, ~, ~, s2] = zumka_lpsd([x, randn(1e5, 1)], fs, q{:});
zt('check', s2.prewhiten == 1 && isequal(P2(:, 1), P), 'a matrix: the first channel decides, its column as alone');
Pn = zumka_lpsd(x, fs, q{:}, 'Prewhiten', 'none');
P1 = zumka_lpsd(x, fs, q{:}, 'Prewhiten', 1);
zt('check', isequal(P1, P) && ~isequal(Pn, P), '''Prewhiten'', 1 is the order ''auto'' chose; ''none'' is not');

% White noise: the record as it is, the bits of 'Prewhiten', 0 (the
% pilot's frequencies are taken over, not made twice)
w = randn(1e5, 1);
[P, ~, Pw, ~, st] = zumka_lpsd(w, fs, q{:});
[P0, ~, Pw0] = zumka_lpsd(w, fs, q{:}, 'Prewhiten', 0);
zt('check', st.prewhiten == 0 && isequal(P, P0) && isequal(Pw, Pw0), ...
   'white noise: ''auto'' gives the bits of ''Prewhiten'', 0');

%% A strong line over weak noise leaves the lowest frequencies alone
n = 1e-3 * randn(2e5, 1); t = (0:numel(n) - 1)' / fs;
for iw = 1:numel(wins)
  for dt = {'mean', 'linear'}
    [Pn, f] = zumka_lpsd(n, fs, wins{iw}, 300, q{:}, 'Detrend', dt{1});
    Pl = zumka_lpsd(n + sin(2 * pi * 50 * t), fs, wins{iw}, 300, q{:}, 'Detrend', dt{1});
    P0n = zumka_lpsd(n, fs, wins{iw}, 300, q{:}, 'Detrend', dt{1}, old{:});
    P0l = zumka_lpsd(n + sin(2 * pi * 50 * t), fs, wins{iw}, 300, q{:}, 'Detrend', dt{1}, old{:});
    k = f < 1;
    w = max(Pl(k) ./ Pn(k)); w0 = max(P0l(k) ./ P0n(k));
    zt('check', w < 1.05 && w0 > 2, sprintf('%s, %s: a 50 Hz line over noise 60 dB below, worst below 1 Hz x%.3f (before x%.1f)', ...
                                  wins{iw}, dt{1}, w, w0));
  end
end

%% A tone at a planned frequency: P is A^2/2 averaged over phases where the
% trend keeps at least half of it; stats.toneRemoved marks where it takes
% more than 10 %
N = 2e5; t = (0:N - 1)';
for w = {'Hanning', 'HFT248D', {'Kaiser', 200}}
  win = w(1);
  [~, f, ~, ~, st] = zumka_lpsd(randn(N, 1), fs, win{:}, q{:});
  for j = [1 3 10 40 200]
    P = 0; P0 = 0;
    for ph = (0:7) * 2 * pi / 8
      [~, ~, p] = zumka_lpsd(sin(2 * pi * f(j) / fs * t + ph), fs, win{:}, q{:}, 'Prewhiten', 'none');
      P = P + p(j) / 8;
    end
    label = sprintf('%s, frequency %d (tone share %.3f)', st.window, j, st.tone(j));
    zt('check', st.toneRemoved(j) == (st.tone(j) < 0.9), [label ': marked where the trend takes more than 10 %']);
    if st.tone(j) >= 0.5
      zt('check', abs(P / 0.5 - 1) < 0.03, sprintf('%s: P / (A^2/2) = %.4f within 3 %%', label, P / 0.5));
    end
  end
end
zt('check', all(~st.toneRemoved(end-10:end)) && all(abs(st.tone(end-10:end) - 1) < 1e-6), 'away from DC the trend keeps a tone whole');

zt('end');
