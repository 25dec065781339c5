% The statistics of zumka_lcohere (its fourth output) and zumka_ltfe (its
% fifth): the degrees of freedom they share with zumka_lpsd, the closed
% cases, and the coverage of the 95 % intervals on many records of a known
% system, x white and y = a x + b e with noise e independent of x (the true
% coherence a^2 / (a^2 + b^2) and H = a at every frequency), and
% y = x(n) + 0.8 x(n - 1) + e for a phase that changes with frequency.
% The coverage is counted in bands of the equivalent number of
% independent averages n = dof / 2, for Hanning at its overlap, at 75 %,
% without overlap or detrending and with line removal, and HFT248D; the
% same records with nav in place of n, or without the factor
% (1 - coh)/coh of the radius of H, miss the bounds.  Needs toolbox/ and
% the built plug-ins on the path.
1;

function c = cover(in, rows)
  % The fraction of the records (third dimension) and columns whose
  % interval held the truth, over the given frequencies (NaN: not counted).
  v = in(rows, :, :);
  c = mean(v(~isnan(v)));
end

function in = holds(ci, truth)
  % ci Jdes x 2 x C, truth Jdes x C
  in = squeeze(ci(:, 1, :)) <= truth & truth <= squeeze(ci(:, 2, :));
end

zt('begin', 'lcohere and ltfe intervals');
addpath(fullfile(fileparts(which('zumka_lpsd')), 'private'));

%% The outputs: sizes, the degrees of freedom of zumka_lpsd, the fields
randn('state', 3);
nx = 6000; x = randn(nx, 1); Y = [0.5 * x + randn(nx, 1), randn(nx, 1), x];
forms = {{'Hanning', 30}, {'HFT248D', 30, 'Detrend', 'linear'}, {'Hanning', 30, 'Overlap', 0, 'Detrend', 'none'}};
for k = 1:numel(forms)
  args = forms{k};
  label = strjoin(cellfun(@num2str, args, 'UniformOutput', false), ' ');
  [coh, f, nav, sc] = zumka_lcohere(x, Y, 10, args{:}, 'Confidence', 0.9);
  [H, fh, ch, navh, sh] = zumka_ltfe(x, Y, 10, args{:}, 'Confidence', 0.9);
  [~, ~, ~, ~, sp] = zumka_lpsd(x, 10, args{:});
  nf = numel(f);
  zt('check', isequal(sc.dof, sp.dof) && isequal(sh.dof, sp.dof) && isequal(sc.nav, nav) && ...
     isequal(sh.nav, navh), [label ': dof and nav are those of zumka_lpsd']);
  zt('check', isequal(size(sc.ci), [nf 2 3]) && isequal(size(sh.ci), [nf 2 3]) && ...
     isequal(size(sh.phase_ci), [nf 2 3]) && isequal(size(sc.unbiased), [nf 3]) && ...
     isequal(size(sc.bias), [nf 1]), [label ': sizes']);
  zt('check', sc.confidence == 0.9 && sh.confidence == 0.9 && strcmp(sc.window, args{1}) && ...
     strcmp(sh.detrend, sp.detrend) && sh.overlap == sp.overlap, [label ': settings']);
  zt('check', isequal(coh, ch) && isequal(zumka_lcohere(x, Y, 10, args{:}), coh) && ...
     isequal(zumka_ltfe(x, Y, 10, args{:}), H), [label ': the estimates do not change']);
  % The bias from the segments' covariance alone: never below that of
  % the density's figure (which also holds the pseudo-covariance).
  n = 1 ./ sc.bias;
  u = sc.unbiased;
  mu = u + (1 - u) .^ 2 ./ n;   % the mean of the estimate at the corrected coherence
  up = coh > 1 ./ n & n > 1;
  zt('check', all(n >= sp.dof / 2 * (1 - 1e-12)) && all(u(~up & n > 1) == 0) && ...
     max(abs(mu(up) - coh(up))) < 1e-11 && all(u(up) <= coh(up) + 1e-15) && all(isnan(u(n <= 1))), ...
     sprintf('%s: bias 1/n and the corrected estimate (%.1e)', label, max(abs(mu(up) - coh(up)))));
  if any(strcmp(args, 'none'))
    % segments that do not overlap are independent: n = nav at every
    % frequency, fs/2 and the bins next to DC included, where the
    % density's figure falls below 2 nav
    zt('check', max(abs(n ./ sc.nav - 1)) < 1e-9 && sp.dof(end) < 1.01 * sc.nav(end), ...
       sprintf('%s: segments that do not overlap, n = nav', label));
  end
  % The estimate lies in its intervals (the coherence's bias taken out,
  % not always: only where it is well above the bias)
  zt('check', all(all(squeeze(sh.ci(:, 1, :)) <= abs(H) & abs(H) <= squeeze(sh.ci(:, 2, :)))) && ...
     all(all(abs(squeeze(mean(sh.phase_ci, 2)) - angle(H)) < 1e-12)), [label ': H in its intervals']);
  hi = coh > 3 * sc.bias & coh < 0.99;
  c1 = squeeze(sc.ci(:, 1, :)); c2 = squeeze(sc.ci(:, 2, :));
  zt('check', all(c1(hi) < coh(hi) & coh(hi) < c2(hi)) && all(c1(:) >= 0 & c2(:) <= 1 & c1(:) <= c2(:)), ...
     [label ': coherence intervals within 0..1 about the estimate']);
  % An exact copy: coherence 1, its interval and the circle of H closed
  zt('check', all(sc.ci(:, 1, 3) > 1 - 1e-6 & sc.ci(:, 2, 3) > 1 - 1e-12) && ...
     max(abs(sh.ci(:, 2, 3) - sh.ci(:, 1, 3))) < 1e-6, [label ': an exact copy']);
  % Unrelated noise at the lowest frequencies: the phase may be anything
  [~, ~, ~, ~, s99] = zumka_ltfe(x, Y, 10, args{:}, 'Confidence', 0.99);
  [~, ~, ~, s99c] = zumka_lcohere(x, Y, 10, args{:}, 'Confidence', 0.99);
  zt('check', all(all(s99.ci(:, 2, :) >= sh.ci(:, 2, :) & s99.ci(:, 1, :) <= sh.ci(:, 1, :))) && ...
     all(all(s99c.ci(:, 2, :) >= sc.ci(:, 2, :) & s99c.ci(:, 1, :) <= sc.ci(:, 1, :))), ...
     [label ': a higher level, wider intervals']);
end

% The closed cases of the helpers
[lo, hi, bias, unb] = lpsd_coherence_ci([0.3; 0.3; 0; 1], [1; 0.8; 5; 5], 0.95);
zt('check', isequal([lo(1:2), hi(1:2)], [0 1; 0 1]) && lo(3) == 0 && hi(3) > 0.2 && hi(3) < 0.3 && ...
   isequal([lo(4), hi(4)], [1 1]) && isequal(bias, [1; 1; 0.2; 0.2]) && ...
   isequal(isnan(unb), [true; true; false; false]) && unb(3) == 0 && unb(4) == 1, ...
   'coherence: no averages, zero and one');
[mag, ph] = lpsd_tf_ci([2; 2i; 1; -1], [0.5; 0; 1; 0.5], [1; 10; 10; 10], 0.95);
r = sqrt((0.05 ^ (-1 / 9) - 1));
zt('check', isequal(mag(1:2, :), [0 Inf; 0 Inf]) && isequal(ph(1:2, :), [-pi pi; pi / 2 - pi, pi / 2 + pi]) && ...
   isequal(mag(3, :), [1 1]) && isequal(ph(3, :), [0 0]) && ...
   abs(mag(4, 2) - 1 - r) < 1e-15 && abs(ph(4, 2) - pi - asin(r)) < 1e-15, ...
   'transfer function: no averages, coherence 0 and 1, the radius of F(2, 18)');
% The F quantile in closed form against the incomplete beta function
m = [2; 6; 18; 200];
F = (m / 2) .* (0.05 .^ (-2 ./ m) - 1);
zt('check', max(abs(betainc(2 * F ./ (2 * F + m), 1, m / 2) - 0.95)) < 1e-12, 'F(2, m) quantile');

%% Coverage of the 95 % intervals on many records
R = 400; nx = 4096; J = 16; fs = 1;
g = [0.1 0.3 0.5 0.7 0.9];
a = sqrt(g); b = sqrt(1 - g);
setups = {{'Hanning', J}, {'Hanning', J, 'Overlap', 75}, {'Hanning', J, 'Overlap', 0, 'Detrend', 'none'}, ...
          {'Hanning', J, 'Detrend', 'linear'}, {'HFT248D', J}};
bands = {[4 20], [20 100], [100 Inf]};
printf('%-36s %-9s %5s | %-17s | %-31s | %-17s\n', 'setup', 'n', 'freqs', 'coherence (nav)', '|H| (nav; no (1-g)/g at 0.1, 0.9)', 'phase (nav)');
for is = 1:numel(setups)
  args = setups{is};
  label = strjoin(cellfun(@num2str, args, 'UniformOutput', false), ' ');
  randn('state', 20 + is);
  inC = zeros(J, 6, R); inCn = inC; inM = inC; inMn = inC; inMg = inC; inP = inC; inPn = inC;
  c0 = zeros(J, 3, R); u3 = zeros(J, R); c3 = u3;
  for r = 1:R
    x = randn(nx, 1);
    e = randn(nx, 9);
    Y = [x .* a + e(:, 1:5) .* b, x + 0.8 * [0; x(1:end-1)] + e(:, 6), e(:, 7:9)];
    [H, f, coh, nav, st] = zumka_ltfe(x, Y, fs, args{:}, 'Progress', false);
    z = exp(-2i * pi * f / fs);
    Ht = [ones(J, 1) .* a, 1 + 0.8 * z];
    gt = abs(Ht) .^ 2 ./ (abs(Ht) .^ 2 + [b .^ 2, 1] .* ones(J, 1));
    [~, ~, ~, sc] = zumka_lcohere(x, Y, fs, args{:}, 'Progress', false);
    n = st.dof / 2;
    bias = sc.bias; unb = sc.unbiased;
    inC(:, :, r) = holds(sc.ci(:, :, 1:6), gt);
    c0(:, :, r) = coh(:, 7:9);  % unrelated signals
    u3(:, r) = unb(:, 2);       % coherence 0.3, bias taken out
    c3(:, r) = coh(:, 2);
    [lo, hi] = lpsd_coherence_ci(coh, nav, 0.95);
    inCn(:, :, r) = lo(:, 1:6) <= gt & gt <= hi(:, 1:6);
    H = H(:, 1:6); coh = coh(:, 1:6);
    inM(:, :, r) = holds(st.ci(:, :, 1:6), abs(Ht)); inP(:, :, r) = holds(st.phase_ci(:, :, 1:6), angle(Ht));
    [M, P] = lpsd_tf_ci(H, coh, nav, 0.95);
    inMn(:, :, r) = holds(M, abs(Ht)); inPn(:, :, r) = holds(P, angle(Ht));
    M = lpsd_tf_ci(H, 0.5 * ones(size(H)), n, 0.95);
    inMg(:, :, r) = holds(M, abs(Ht));
  end
  % The filtered column only where the segments are long: a shift of one
  % sample lowers the coherence of short segments (the estimator's bias).
  [~, ~, ~, L] = zumka_lpsd_plan(nx, fs, J, [], [], st.overlap);
  inC(L < 64, 6, :) = NaN; inCn(L < 64, 6, :) = NaN;
  long = find(L >= 64);
  n = st.dof / 2;
  flat = ~isempty(strfind(label, 'HFT'));
  lined = any(strcmp(args, 'linear'));
  for ib = 1:numel(bands)
    rows = find(n >= bands{ib}(1) & n < bands{ib}(2));
    if isempty(rows)
      continue;
    end
    fr = intersect(rows, long);
    cc = cover(inC, rows); ccn = cover(inCn, rows);
    cm = cover(inM(:, 1:5, :), rows); cmn = cover(inMn(:, 1:5, :), rows);
    cp = cover(inP(fr, 6, :), 1:numel(fr)); cpn = cover(inPn(fr, 6, :), 1:numel(fr));
    what = sprintf('%s, n %g-%g', label, bands{ib});
    zt('check', cc >= 0.93 && cc <= 0.975, sprintf('%s: coherence coverage %.4f within 0.93-0.975', what, cc));
    zt('check', cm >= 0.965 && cm <= 0.995, sprintf('%s: |H| coverage %.4f within 0.965-0.995', what, cm));
    if ~isempty(fr)
      % A flat-top's main lobe holds the bin's image at -f, and the noise
      % of H is then larger along H than across it: the phase interval
      % is wide (at least p still).
      % So does a line fitted in segments of few bins, which leaves the
      % noise of the lowest ones far from circular.
      zt('check', cp >= 0.965 && (cp <= 0.998 || flat || lined), sprintf('%s: phase coverage %.4f within 0.965-0.998', what, cp));
    end
    % Each true coherence, over all bands
    for k = 1:5
      ck = cover(inC(:, k, :), rows);
      zt('check', ck >= 0.92 && ck <= 0.99, sprintf('%s, coherence %.1f: coverage %.4f within 0.92-0.99', what, g(k), ck));
      mg = cover(inMg(:, k, :), rows);
      if any(g(k) == [0.1 0.3 0.9])   % radius 1/3, 2/3 and 3 times too long
        zt('check', mg < 0.965 || mg > 0.995, sprintf('%s, coherence %.1f: without (1-coh)/coh the |H| coverage %.4f misses', what, g(k), mg));
      end
    end
    if st.overlap >= 75
      zt('check', ccn < 0.93 && cmn < 0.965, sprintf('%s: nav for n misses (%.4f, %.4f)', what, ccn, cmn));
    end
    printf('%-36s %-9s %5d | %.4f (%.4f)   | %.4f (%.4f; %.3f, %.3f)    | %.4f (%.4f)\n', label, sprintf('%g-%g', bands{ib}), ...
           numel(rows), cc, ccn, cm, cmn, cover(inMg(:, 1, :), rows), cover(inMg(:, 5, :), rows), cp, cpn);
  end
  % Unrelated signals: the mean coherence is the bias 1/n, not 1/nav (a
  % flat-top's bins 1 to 2, and line removal at the lowest ones, give
  % less: the bias is then an upper figure); the corrected estimate of a
  % coherence of 0.3 is near 0.3 where the estimate is not.
  sel = find(n >= 4 & n < 30);
  m0 = mean(c0(sel, :, :)(:, :), 2);
  rb = mean(m0 ./ bias(sel));
  if flat || ~isempty(strfind(label, 'linear'))
    zt('check', rb < 1.05 && rb > 0.45, sprintf('%s: mean coherence of unrelated signals / bias %.3f within 0.45-1.05', label, rb));
  else
    zt('check', abs(rb - 1) < 0.08, sprintf('%s: mean coherence of unrelated signals / bias %.3f within 0.92-1.08', label, rb));
  end
  rn = mean(m0 .* nav(sel));
  if st.overlap >= 75 && ~flat
    zt('check', rn > 1.5, sprintf('%s: the mean coherence of unrelated signals is not 1/nav (%.3f times it)', label, rn));
  end
  mu = mean(u3(sel, :), 2); mc = mean(c3(sel, :), 2);
  few = n(sel) < 12;
  zt('check', all(abs(mu - 0.3) < 0.05) && (flat || all(abs(mu(few) - 0.3) < abs(mc(few) - 0.3) / 2)), ...
     sprintf('%s: the corrected coherence, mean %s for 0.3 (estimate %s)', label, mat2str(mu', 3), mat2str(mc', 3)));
  printf('%-36s unrelated: mean coherence %.3f x bias, %.3f x 1/nav\n', label, rb, rn);
end

zt('end');
