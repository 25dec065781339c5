% 'Average', 'median' in the four spectrum functions: a plain per-segment
% reference, white noise without bias in expectation (fs/2, whose
% periodograms are chi-squared of one degree of freedom, included), a
% glitch the median ignores where the mean rises a hundredfold, the
% degrees of freedom and the interval's coverage, and the cross functions.
zt('begin', 'octave_lpsd_median');
q = {'Progress', false};

% A plain reference: each segment's line taken out (detrend), the window,
% the transform at the plan's bin, the median of the squared magnitudes
% over the bias of that count of segments and of the shape of their
% distribution (the covariance of the real and imaginary parts the
% projected kernels give white noise); on a random walk.  The core itself
% with half-overlapped segments (its estimate as detrended); zumka_lpsd
% without overlap (divided by the white-noise share the line leaves; its
% segments do not meet, so nothing is taken out for their correlation).
randn('state', 1);
x = cumsum(randn(60000, 1)) + 3;
fs = 1000;
evalc('win = zumka_specwin(''Hanning'', 2);');
worst = 0; shapes = [];
for ov = [50 0]
  [fp, rp, mp, Lp] = zumka_lpsd_plan(numel(x), fs, 30, [], [], ov);
  if ov > 0
    [~, Pxx, ~, nav] = zumka_lpsd_core(x, fs, fp, rp, mp, Lp, win, 2, ...
                                       struct('detrend', 2, 'overlap', ov / 100, 'average', 1, 'quiet', true));
  else
    [Pxx, ~, ~, ~, st] = zumka_lpsd(x, fs, 'Hanning', 30, 'Average', 'median', 'Detrend', 'linear', ...
                                     'TrendFit', 'plain', 'Overlap', 0, 'Prewhiten', 0, q{:});
    nav = st.nav;
  end
  for j = [1 4 12 20 29 30]
    N = floor(Lp(j) + 0.5);
    D = max(1, N * (1 - ov / 100));
    w = zumka_window('Hanning', N);
    K = nav(j);
    t = (0:N - 1)';
    e = w .* exp(-2i * pi * mp(j) / Lp(j) * t);
    A = [ones(N, 1), t - (N - 1) / 2];
    p = e - A * ((A' * A) \ (A' * e));        % the kernel the line leaves
    V = [real(p)' * real(p), real(p)' * imag(p); imag(p)' * real(p), imag(p)' * imag(p)];
    lam = sort(eig(V));
    shape = lam(1) / lam(2);
    shapes(end + 1) = shape;
    g = 1;
    if ov == 0, g = (p' * p) / (w' * w); end
    Pj = zeros(K, 1);
    for i = 0:K - 1
      seg = detrend(x(floor(i * D + 0.5) + (1:N)));
      Pj(i + 1) = abs(sum(seg .* e)) ^ 2;
    end
    bias = zumka_lpsd_core('median', K, min(1, max(0, shape)));
    ref = 2 * median(Pj) / bias / fs / sum(w .^ 2) / g;
    worst = max(worst, abs(Pxx(j) - ref) / ref);
  end
end
zt('check', worst < 1e-6 && min(shapes) < 1e-6 && any(shapes > 1e-6 & shapes < 0.99), ...
   sprintf('median of a per-segment reference (worst %.2g; shapes %.2g to %.2g)', worst, ...
           min(shapes), max(shapes)));

% White noise: the mean of many estimates is the density within 3 % at
% every frequency, fs/2 and the detrended lowest bins included, without
% overlap (independent segments) and with the default overlap and
% detrending (correlated ones, whose lift of a median of few segments is
% taken out).  The bound widens by three standard errors of the mean of R
% estimates where those are wider; a second run of many records at the
% lowest frequencies (three to nine segments) holds the lift there to 1 %.
R = 600; nx = 8000; fs = 100; J = 30;
for c = {{'Overlap', 0}, {}}
  opts = [c{1}, {'Average', 'median', 'Threads', 2}, q];
  acc = zeros(J, 1); acc2 = zeros(J, 1);
  randn('state', 2);
  for r = 1:R
    [Pxx, f, ~, ~, st] = zumka_lpsd(randn(nx, 1), fs, 'Hanning', J, opts{:});
    v = Pxx / (2 / fs);
    acc = acc + v; acc2 = acc2 + v .^ 2;
  end
  m = acc / R;
  se = sqrt(max(acc2 / R - m .^ 2, 0) / R);
  bad = abs(m - 1) > max(0.03, 3 * se);
  label = 'no overlap';
  if isempty(c{1}), label = 'default options'; end
  zt('check', ~any(bad), sprintf('white noise, median, %s: unbiased at every frequency (worst %.3f)', ...
     label, max(abs(m - 1))));
  zt('check', abs(m(end) - 1) < 0.02, sprintf('fs/2 (chi-squared 1), %s: %.4f', label, m(end)));
end
R = 6000; acc = zeros(3, 1); acc2 = zeros(3, 1);
randn('state', 8);
for r = 1:R
  [Pxx, f, ~, ~, st] = zumka_lpsd(randn(3000, 1), 100, 'Hanning', 4, 'Average', 'median', ...
                                  'Prewhiten', 0, 'Threads', 1, q{:});
  v = Pxx(1:3) / (2 / 100);
  acc = acc + v; acc2 = acc2 + v .^ 2;
end
m = acc / R; se = sqrt(max(acc2 / R - m .^ 2, 0) / R);
zt('check', all(abs(m - 1) < 0.01 + 2 * se) && isequal(st.nav(1:2)', [3 35]), ...
   sprintf('the lowest frequencies, 3 and 35 half-overlapped detrended segments: %.4f %.4f %.4f (se %.4f)', ...
           m, se(1)));

% One glitch of 1e4 times the noise: the mean rises a hundredfold and more
% at every frequency; the median by at most 10 % wherever a frequency has
% 200 segments or more (two of them hold the glitch; with few segments the
% order statistics next to the median are far apart, and at three the
% glitch is the median), and by 5 % or less at half the frequencies of 10
% segments or more.  The record as it is: the glitch would tip the choice
% of prewhitening.
randn('state', 3);
x = randn(100000, 1);
g = x; g(50000) = 1e4;
fs = 1000;
clean = zumka_lpsd(x, fs, 'Average', 'median', 'Prewhiten', 0, q{:});
[hit, ~, ~, ~, st] = zumka_lpsd(g, fs, 'Average', 'median', 'Prewhiten', 0, q{:});
mean_hit = zumka_lpsd(g, fs, 'Prewhiten', 0, q{:}) ./ zumka_lpsd(x, fs, 'Prewhiten', 0, q{:});
lift = hit ./ clean;
many = st.nav >= 200;
zt('check', all(mean_hit >= 100) && nnz(many) > 100 && all(lift(many) <= 1.10) && ...
   median(lift(st.nav >= 10)) <= 1.05, ...
   sprintf('a glitch: the mean up %.0fx to %.0fx, the median at most %.3fx from 200 segments on', ...
           min(mean_hit), max(mean_hit), max(lift(many))));

% Degrees of freedom: the mean's times the median's efficiency; the
% interval covers the density as often as it says, on white noise
% without overlap (frequencies of at least 20 segments, pooled).
randn('state', 4);
[~, ~, ~, ~, sm] = zumka_lpsd(randn(8000, 1), 100, 'Hanning', 30, 'Overlap', 0, q{:});
[~, ~, ~, ~, sd] = zumka_lpsd(randn(8000, 1), 100, 'Hanning', 30, 'Overlap', 0, ...
                              'Average', 'median', q{:});
[~, eff] = zumka_lpsd_core('median', sm.nav);
zt('check', max(abs(sd.dof ./ (sm.dof .* eff) - 1)) < 1e-12 && strcmp(sd.average, 'median') && ...
   strcmp(sm.average, 'mean') && all(eff(sm.nav > 1000) > 0.48 & eff(sm.nav > 1000) < 0.481), ...
   'dof of the median: the mean''s times its efficiency');
inside = 0; total = 0;
randn('state', 5);
for r = 1:300
  [Pxx, f, ~, ~, st] = zumka_lpsd(randn(8000, 1), 100, 'Hanning', 30, 'Overlap', 0, ...
                                  'Average', 'median', 'Confidence', 0.9, q{:});
  k = st.nav >= 20 & f < 50;
  inside = inside + nnz(st.ci(k, 1) <= 0.02 & 0.02 <= st.ci(k, 2));
  total = total + nnz(k);
end
zt('check', abs(inside / total - 0.9) < 0.02, sprintf('90 %% intervals of the median cover %.3f', inside / total));

% The cross functions: the cross density of a channel with itself is its
% median density; coherence stays within 0..1; the transfer function of
% a scaled copy is the scale.
randn('state', 6);
x = randn(40000, 1); y = 0.5 * x + 0.2 * randn(40000, 1);
a = {'Hanning', 40, 'Average', 'median', q{:}};
Pxx = zumka_lpsd(x, 1000, a{:});
Pxy = zumka_lcsd(x, x, 1000, a{:});
zt('check', max(abs(real(Pxy) ./ Pxx - 1)) < 1e-12, 'lcsd of x with itself: the median density');
[coh, ~, ~, sc] = zumka_lcohere(x, y, 1000, a{:});
zt('check', all(coh >= 0 & coh <= 1) && mean(coh) > 0.75 && strcmp(sc.window, 'Hanning'), ...
   sprintf('lcohere with medians within 0..1 (mean %.3f)', mean(coh)));
H = zumka_ltfe(x, 0.5 * x, 1000, a{:});
zt('check', max(abs(H - 0.5)) < 1e-12, 'ltfe of a scaled copy with medians: the scale');
X = [x, y];
Pm = zumka_lpsd(X, 1000, a{:});
zt('check', zt('same', Pm(:, 1), Pxx), 'zumka_lpsd on columns: each its own median density');

zt('end');
