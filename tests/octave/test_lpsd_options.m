% Octave suite of the estimator options of zumka_lpsd, zumka_lcsd,
% zumka_ltfe and zumka_lcohere ('Detrend', 'Overlap', 'Confidence') and of
% zumka_lpsd's fifth output.  Needs toolbox/ and the built plug-ins on the
% path; the private helpers are reached through the private folder beside
% zumka_lpsd.  Prints "N passed, M failed" and exits with status 1 when a
% check fails.
1;

function varargout = core(varargin)
  % A plug-in call, its console text not shown.
  varargout = cell(1, nargout);
  evalc('[varargout{:}] = feval(varargin{:});');
end

function [Pxx, nu, ci, nav] = floor_stats(x, fs, win, varargin)
  [Pxx, ~, ~, ~, st] = zumka_lpsd(x, fs, win, varargin{:}, 'Progress', false);
  nu = st.dof; ci = st.ci; nav = st.nav;
end

zt('begin', 'lpsd options');
addpath(fullfile(fileparts(which('zumka_lpsd')), 'private'));
randn('state', 21);

%% With 'Detrend', 'none', 'Overlap', 0 every function gives the bits of before
% the plug-ins' 7- and 8-input calls on the plan without overlap, as the
% functions made them before the options
nx = 30000;
x = randn(nx, 1) + 0.3;
y = filter(1, [1 -0.7], x) + 0.1 * randn(nx, 1);
Y = [y, randn(nx, 1) + 2];
old = {'Detrend', 'none', 'Overlap', 0, 'Fast', false};   % the calls of before these options
cases = {  % fs, window name, window structure, Jdes, Kdes, Kmin, threads
  1000, 'Hanning', zt('quiet', @zumka_specwin, 'Hanning', 16), 200, 100, 2, 1
  1000.5, 'HFT248D', zt('quiet', @zumka_specwin, 'HFT248D', 16), 100, 100, 2, 3
  100, {'Kaiser', 150}, zt('quiet', @zumka_specwin, 'Kaiser', 16, 150), 80, 50, 3, 2
  0.5, 'Flattop', zt('quiet', @zumka_specwin, 'Flattop', 16), 50, 100, 2, 1};
for c = 1:size(cases, 1)
  [fs, name, win, J, Kd, Km, nt] = cases{c, :};
  if fs == fix(fs) && fs >= 1, fc = fs; else, fc = 1; end
  [f, r, m, L] = zumka_lpsd_plan(nx, fs, J, Kd, Km);
  % zumka_lpsd, one channel: zumka_lpsd_core
  [P1, Pxx1, e1] = core('zumka_lpsd_core', x, fc, f, r, m, L, win, nt);
  Pxx1 = Pxx1 * (fc / fs); e1 = e1 * (fs / fc);
  [Pxx, fo, P, e] = zumka_lpsd(x, fs, name, J, Kd, Km, 'Threads', nt, old{:});
  zt('check', zt('same', Pxx, Pxx1) && zt('same', P, P1) && zt('same', e, e1) && isequal(fo, f), ...
     sprintf('none/0, fs %g: zumka_lpsd gives the bits of zumka_lpsd_core', fs));
  % the cross functions and a matrix: zumka_lcsd_core over [x, Y]
  [S, Sxx, e2] = core('zumka_lcsd_core', [x, Y], fc, f, r, m, L, win, nt);
  Sxx = Sxx * (fc / fs);
  Pxy = [Sxx(:, 1, 2), Sxx(:, 1, 3)];
  Pxx2 = real(Sxx(:, 1, 1));
  Pyy = [real(Sxx(:, 2, 2)), real(Sxx(:, 3, 3))];
  coh = abs(Pxy) .^ 2 ./ (Pxx2 .* Pyy);
  [Pm, ~, Pmp] = zumka_lpsd([x, Y], fs, name, J, Kd, Km, 'Threads', nt, old{:});
  zt('check', zt('same', Pm, [Pxx2, Pyy]) && zt('same', Pmp, [real(S(:, 1, 1)), real(S(:, 2, 2)), real(S(:, 3, 3))]), ...
     sprintf('none/0, fs %g: zumka_lpsd of a matrix gives the bits of zumka_lcsd_core', fs));
  zt('check', zt('same', zumka_lcsd(x, Y, fs, name, J, Kd, Km, 'Threads', nt, old{:}), Pxy), ...
     sprintf('none/0, fs %g: zumka_lcsd', fs));
  [H, ~, ch, nav] = zumka_ltfe(x, Y, fs, name, J, Kd, Km, 'Threads', nt, old{:});
  zt('check', zt('same', H, Pxy ./ Pxx2) && zt('same', ch, coh) && isequal(nav, floor(nx ./ L)), ...
     sprintf('none/0, fs %g: zumka_ltfe, nav = floor(nx ./ L)', fs));
  [ch, ~, nav] = zumka_lcohere(x, Y(:, 1), fs, name, J, Kd, Km, 'Threads', nt, old{:});
  zt('check', zt('same', ch, coh(:, 1)) && isequal(nav, floor(nx ./ L)), ...
     sprintf('none/0, fs %g: zumka_lcohere', fs));
end

%% The defaults: 'mean', the window's recommended overlap, 0.95, fast mode
% (the plan with that overlap, the 9-input calls with the options structure)
for w = {'Hanning', 'HFT248D', 'Flattop'}
  win = zt('quiet', @zumka_specwin, w{1}, 16);
  [f, r, m, L] = zumka_lpsd_plan(nx, 1000, 150, [], [], win.rov);
  o = struct('detrend', 1, 'overlap', win.rov / 100, 'fast', true, 'taper_trend', 1);
  [P1, Pxx1, e1, n1, g1, t1] = core('zumka_lpsd_core', x, 1000, f, r, m, L, win, 2, o);
  keep = t1 >= 0.5;    % a tone's power by the share the trend keeps of it
  P1(keep) = P1(keep) ./ t1(keep);
  Pxx1 = Pxx1 ./ g1;   % unbiased on white noise: divided by the power kept
  [Pxx, fo, P, e, st] = zumka_lpsd(x, 1000, w{1}, 150, 'Threads', 2);
  zt('check', zt('same', Pxx, Pxx1) && zt('same', P, P1) && zt('same', e, e1) && isequal(fo, f) && ...
     isequal(st.nav, n1) && isequal(st.nav, floor((nx - L) ./ max(1, L * (1 - win.rov / 100))) + 1), ...
     sprintf('defaults, %s: the core with detrend 1 and overlap %g %%, nav counted with the overlap', w{1}, win.rov));
  zt('check', strcmp(st.detrend, 'mean') && st.overlap == win.rov && strcmp(st.window, win.name) && ...
     st.confidence == 0.95, sprintf('defaults, %s: the settings used (window %s)', w{1}, st.window));
  [~, Sxx, ~, n2, g2] = core('zumka_lcsd_core', [x, Y], 1000, f, r, m, L, win, 2, o);
  Sxx = Sxx ./ g2;
  [H, ~, ch, nav] = zumka_ltfe(x, Y, 1000, w{1}, 150, 'Threads', 2);
  [ch1, ~, nav1] = zumka_lcohere(x, Y, 1000, w{1}, 150);
  Pxy = [Sxx(:, 1, 2), Sxx(:, 1, 3)];
  zt('check', zt('same', zumka_lcsd(x, Y, 1000, w{1}, 150), Pxy) && ...
     zt('same', H, Pxy ./ real(Sxx(:, 1, 1))) && zt('same', ch, ch1) && ...
     isequal(nav, n2) && isequal(nav1, n2) && isequal(nav, st.nav), ...
     sprintf('defaults, %s: zumka_lcsd, zumka_ltfe, zumka_lcohere on the same core call, nav with overlap', w{1}));
end
% options reach the cross path: the cross density of x with itself
for o = {{'Detrend', 'linear', 'Overlap', 30}, {'Detrend', 'none', 'Overlap', 75}}
  Pxy = zumka_lcsd(x, x, 1000, 'Hanning', 100, o{1}{:});
  zt('check', max(abs(real(Pxy) ./ zumka_lpsd(x, 1000, 'Hanning', 100, o{1}{:}) - 1)) < 1e-12, ...
     sprintf('zumka_lcsd(x, x) is zumka_lpsd(x), detrend %s overlap %g', o{1}{2}, o{1}{4}));
end

%% Forms of the options: names and 'none' / 'mean' / 'linear' / 'rov' in any case
s = x(1:20000);
[ref, ~, ~, ~, sref] = zumka_lpsd(s, 1000, 'Hanning', 100);
forms = { ...
  {'Hanning', 100, 'Detrend', 'mean', 'Overlap', 'rov', 'Confidence', 0.95}, ...
  {'Hanning', 100, 'detrend', 'MEAN', 'OVERLAP', 'Rov'}, ...
  {'Hanning', 100, 'Overlap', 50}, ...
  {'Hanning', 100, 'Overlap', int8(50)}, ...
  {'Hanning', 100, [], [], 'Threads', 3, 'confidence', 0.95}};
for k = 1:numel(forms)
  [v, ~, ~, ~, sv] = zumka_lpsd(s, 1000, forms{k}{:});
  zt('check', zt('same', v, ref) && zt('same', sv.ci, sref.ci) && isequal(sv, sref), sprintf('option form %d', k));
end
v = zumka_lpsd(s, 1000, 'Detrend', 'linear', 'Overlap', 10);   % options in the window's place
zt('check', zt('same', v, zumka_lpsd(s, 1000, 'Hanning', 'Detrend', 'linear', 'Overlap', 10)), ...
   'options in the window''s place: the default window');
% a window structure: the overlap its field rov gives
win = zt('quiet', @zumka_specwin, 'HFT248D', 16);
win.rov = 30;
[v, ~, ~, ~, sv] = zumka_lpsd(s, 1000, win, 100);
zt('check', sv.overlap == 30 && zt('same', v, zumka_lpsd(s, 1000, 'HFT248D', 100, 'Overlap', 30)), ...
   'a window structure: the overlap of its field rov');
kai = zt('quiet', @zumka_specwin, 'Kaiser', 16, 90);
[~, ~, ~, ~, sv] = zumka_lpsd(s, 1000, {'Kaiser', 90}, 100);
zt('check', sv.overlap == kai.rov && strcmp(sv.window, 'Kaiser'), 'Kaiser {name, psll}: the rov of that level');

%% Refusals, named after the function and the option
bad = { ...
  {'Detrend', 'quadratic'}, 'badDetrend', '''Detrend'''
  {'Detrend', 1}, 'badDetrend', '''Detrend'''
  {'Detrend', {'mean'}}, 'badDetrend', '''Detrend'''
  {'Overlap', 100}, 'badOverlap', '''Overlap'''
  {'Overlap', -1}, 'badOverlap', '''Overlap'''
  {'Overlap', NaN}, 'badOverlap', '''Overlap'''
  {'Overlap', Inf}, 'badOverlap', '''Overlap'''
  {'Overlap', [10 20]}, 'badOverlap', '''Overlap'''
  {'Overlap', 50i}, 'badOverlap', '''Overlap'''
  {'Overlap', 'half'}, 'badOverlap', '''Overlap'''
  {'Overlap', true}, 'badOverlap', '''Overlap'''
  {'Confidence', 0}, 'badConfidence', '''Confidence'''
  {'Confidence', 1}, 'badConfidence', '''Confidence'''
  {'Confidence', 95}, 'badConfidence', '''Confidence'''
  {'Confidence', NaN}, 'badConfidence', '''Confidence'''
  {'Confidence', '0.9'}, 'badConfidence', '''Confidence'''
  {'Confidence', [0.9 0.95]}, 'badConfidence', '''Confidence'''
  {'Fast', 2}, 'badFast', '''Fast'''
  {'Fast', 'yes'}, 'badFast', '''Fast'''
  {'Fast', [true true]}, 'badFast', '''Fast'''
  {'Fast', NaN}, 'badFast', '''Fast'''
  {'Overlap'}, 'badOption', 'name/value pairs'
  {'Smooth', 1}, 'badOption', '''Smooth'''};
calls = { ...
  'lpsd', @(a) zumka_lpsd(s, 1000, 'Hanning', 20, a{:})
  'lcsd', @(a) zumka_lcsd(s, s, 1000, 'Hanning', 20, a{:})
  'ltfe', @(a) zumka_ltfe(s, s, 1000, 'Hanning', 20, a{:})
  'lcohere', @(a) zumka_lcohere(s, s, 1000, 'Hanning', 20, a{:})};
for c = 1:size(calls, 1)
  for b = 1:size(bad, 1)
    a = bad{b, 1};
    id = ['zumka:' calls{c, 1} ':' bad{b, 2}];
    zt('error_id', @() calls{c, 2}(a), id, bad{b, 3}, sprintf('%s refuses %s (%s)', calls{c, 1}, ...
       bad{b, 3}, id));
  end
end

%% 'Fast': true is the default and the cores' fast field; false the exact
% arithmetic; the two within 1e-10 on noise with a strong sine, every
% function (and the same where the plug-ins have no fast mode)
q = x(1:30000) + 1e3 * sin(2 * pi * 0.1234567 * (0:29999)');
Q = [q, Y(1:30000, :)];
has_fast = zumka_lpsd_core('fast');
zt('check', (islogical(has_fast) || isnumeric(has_fast)) && isscalar(has_fast) && ...
   isequal(has_fast, zumka_lcsd_core('fast')), 'zumka_lpsd_core(''fast'') and zumka_lcsd_core(''fast'') agree');
for w = {'Hanning', 'HFT248D', {'Kaiser', 150}}
  label = w{1};
  if iscell(label), label = label{1}; end
  pf = zumka_lpsd(q, 1000, w{1}, 100, 'Fast', true);
  pe = zumka_lpsd(q, 1000, w{1}, 100, 'Fast', false);
  zt('check', zt('same', pf, zumka_lpsd(q, 1000, w{1}, 100)) && max(abs(pf ./ pe - 1)) <= 1e-10 && ...
     (has_fast || zt('same', pf, pe)), sprintf('Fast, %s: the default, within 1e-10 of the exact path', label));
  cf = zumka_lcsd(q, Q(:, 2:3), 1000, w{1}, 100);
  ce = zumka_lcsd(q, Q(:, 2:3), 1000, w{1}, 100, 'Fast', false);
  scale = sqrt(pe .* zumka_lpsd(Q(:, 2), 1000, w{1}, 100, 'Fast', false));
  zt('check', max(abs(cf(:, 1) - ce(:, 1)) ./ scale) <= 1e-10, sprintf('Fast, %s: zumka_lcsd within 1e-10', label));
  hf = zumka_ltfe(q, Q(:, 2), 1000, w{1}, 100);
  he = zumka_ltfe(q, Q(:, 2), 1000, w{1}, 100, 'Fast', 0);
  chf = zumka_lcohere(q, Q(:, 2), 1000, w{1}, 100);
  che = zumka_lcohere(q, Q(:, 2), 1000, w{1}, 100, 'Fast', false);
  zt('check', max(abs(hf - he) ./ abs(he)) <= 1e-8 && max(abs(chf - che)) <= 1e-8, ...
     sprintf('Fast, %s: zumka_ltfe and zumka_lcohere close to the exact path', label));
end

%% Fifth output: fields, shapes, values
[Pxx, f, ~, ~, st] = zumka_lpsd(s, 1000, 'Hanning', 60);
zt('check', isequal(fieldnames(st), {'nav'; 'dof'; 'ci'; 'detrend'; 'overlap'; 'window'; 'confidence'; ...
                                     'trendfit'; 'average'; 'prewhiten'; 'tone'; 'toneRemoved'}), ...
   'fifth output: the fields nav, dof, ci, detrend, overlap, window, confidence, trendfit, average, prewhiten, tone, toneRemoved');
zt('check', isequal(size(st.nav), [60 1]) && isequal(size(st.dof), [60 1]) && isequal(size(st.ci), [60 2]), ...
   'fifth output of a vector: nav and dof 60 x 1, ci 60 x 2');
[lo, hi] = lpsd_ci(Pxx, st.dof, 0.95);
zt('check', zt('same', st.ci, [lo, hi]) && all(lo < Pxx & Pxx < hi), 'ci: lpsd_ci of Pxx and dof, around Pxx');
S3 = [s, 2 * s(end:-1:1), randn(20000, 1)];
[P3, ~, ~, ~, s3] = zumka_lpsd(S3, 1000, 'Hanning', 60, 'Confidence', 0.9);
zt('check', isequal(size(s3.ci), [60 2 3]) && isequal(s3.nav, st.nav) && isequal(s3.dof, st.dof), ...
   'fifth output of three channels: ci 60 x 2 x 3, nav and dof per frequency');
ok = true;
for c = 1:3
  [Pc, ~, ~, ~, sc] = zumka_lpsd(S3(:, c), 1000, 'Hanning', 60, 'Confidence', 0.9);
  ok = ok && zt('same', s3.ci(:, :, c), sc.ci) && zt('same', P3(:, c), Pc);
end
zt('check', ok, 'each channel''s interval as its own call');
zt('check', all(s3.ci(:, 1, 1) > st.ci(:, 1) & s3.ci(:, 2, 1) < st.ci(:, 2)) && s3.confidence == 0.9, ...
   'a lower confidence, a narrower interval');
% dof, the exact figure of each frequency for white noise (the kernels,
% the detrending, DC and fs/2): without overlap 2 nav a few bins away from
% DC and fs/2, nav at fs/2; with overlap Welch's figure (lpsd_dof of the
% window at each frequency's length) far from both, below it next to
% them.  (Before, these checks asked for Welch's figure and 2 nav at every
% frequency, fs/2 included: the rule of the old figure, now replaced.)
[~, ~, ~, ~, s0] = zumka_lpsd(s, 1000, 'Hanning', 60, 'Overlap', 0, 'Detrend', 'none');
[~, ~, m0, L0] = zumka_lpsd_plan(numel(s), 1000, 60, [], [], 0);
inside = min(m0, L0 / 2 - m0) >= 4;
zt('check', nnz(inside) > 15 && max(abs(s0.dof(inside) ./ (2 * s0.nav(inside)) - 1)) < 1e-6 && ...
   abs(s0.dof(end) / s0.nav(end) - 1) < 1e-12, 'no overlap: dof = 2 nav inside the band, nav at fs/2');
z = randn(200000, 1);
for w = {'Hanning', 'HFT248D'}
  [~, ~, ~, ~, sw] = zumka_lpsd(z, 1000, w{1}, 100, 'Progress', false);
  [~, ~, m, L] = zumka_lpsd_plan(numel(z), 1000, 100, [], [], sw.overlap);
  D = max(1, floor(L + 0.5) * (1 - sw.overlap / 100));
  worst = 0; below = true;
  for j = unique([1, 5, find(L > 4096, 1, 'last'), find(L <= 4096, 1), 50, 100])
    w1 = zt('quiet', @zumka_specwin, w{1}, floor(L(j) + 0.5));
    r = sw.dof(j) / lpsd_dof(w1.win, sw.nav(j), D(j));
    below = below && r < 1 + 1e-6;
    if min(m(j), L(j) / 2 - m(j)) >= 8
      worst = max(worst, abs(r - 1));
    end
  end
  zt('check', L(1) > 4096 && worst > 0 && worst < 1e-3 && below, sprintf('%s: dof within %.1e of lpsd_dof 8 bins or more from DC and fs/2, never above it (L up to %d)', ...
     w{1}, worst, L(1)));
  zt('check', all(sw.dof > sw.nav / 2 & sw.dof < 2 * sw.nav) && all(sw.dof(20:90) > sw.nav(20:90)) && ...
     abs(sw.dof(end) / lpsd_dof(zt('quiet', @zumka_specwin, w{1}, floor(L(end) + 0.5)).win, sw.nav(end), D(end)) - 0.5) < 1e-6, ...
     sprintf('%s: nav/2 < dof < 2 nav with overlap, above nav inside the band, half of Welch''s figure at fs/2', w{1}));
end

%% Detrending takes out an offset of 1e6 times the noise power and a drift
% white noise of sigma 1e-3 at fs 1000 plus 1.0 and a ramp of 0.5 over the
% record; Kmin = 20 gives every frequency enough averages that the median
% of each decade lies near the floor 2 sigma^2 / fs
fs = 1000; sigma = 1e-3; level = 2 * sigma^2 / fs;
for n = [1e5 1e6]
  randn('state', 22);
  t = (0:n-1)' / fs;
  e = sigma * randn(n, 1);
  offset = e + 1.0;
  drift = offset + 0.5 * t / t(end);
  for w = {'Hanning', 'HFT248D'}
    args = {w{1}, 200, 100, 20, 'Progress', false};
    [Pl, f] = zumka_lpsd(drift, fs, args{:}, 'Detrend', 'linear');
    d = floor(log10(f) + 1e-9);
    ratio = arrayfun(@(k) median(Pl(d == k)) / level, unique(d));
    zt('check', all(ratio > 1 / 1.5 & ratio < 1.5), sprintf('n %g %s linear: every decade''s median within 1.5 of the floor (%s)', ...
       n, w{1}, sprintf('%.2f ', ratio)));
    Pe = zumka_lpsd(e, fs, args{:}, 'Detrend', 'linear');
    zt('check', max(abs(Pl ./ Pe - 1)) < 1e-8, sprintf('n %g %s linear: offset and drift gone (noise alone to %.1e)', ...
       n, w{1}, max(abs(Pl ./ Pe - 1))));
    Pm = zumka_lpsd(offset, fs, args{:}, 'Detrend', 'mean');
    zt('check', max(abs(Pm ./ zumka_lpsd(e, fs, args{:}, 'Detrend', 'mean') - 1)) < 1e-8, ...
       sprintf('n %g %s mean: the offset gone', n, w{1}));
    % without detrending the offset, with the mean only the drift, fail
    % the test above (the drift only on the longer record, whose lowest
    % frequencies lie further below the floor's corner)
    Pn = zumka_lpsd(offset, fs, args{:}, 'Detrend', 'none');
    worst = max(arrayfun(@(k) median(Pn(d == k)) / level, unique(d)));
    zt('check', worst > 100, sprintf('n %g %s none: the offset swamps the lowest decade (%.3g)', n, w{1}, worst));
    if n == 1e6
      % the mean alone leaves the drift, which swamps the lowest decade
      % unless the default prewhitening takes the differences first
      Pd = zumka_lpsd(drift, fs, args{:}, 'Detrend', 'mean', 'Prewhiten', 'none');
      worst = max(arrayfun(@(k) median(Pd(d == k)) / level, unique(d)));
      zt('check', worst > 100, sprintf('n %g %s mean, no prewhitening: the drift swamps the lowest decade (%.3g)', n, w{1}, worst));
      Pd = zumka_lpsd(drift, fs, args{:}, 'Detrend', 'mean');
      worst = max(arrayfun(@(k) median(Pd(d == k)) / level, unique(d)));
      zt('check', worst < 1.5, sprintf('n %g %s mean, prewhitened: the drift gone (%.3g)', n, w{1}, worst));
    end
  end
end

%% The interval holds the true level in about 95 % of the frequencies
% white noise at the defaults (mean, the window's overlap), eight records
for w = {'Hanning', 'HFT248D'}
  inside = 0; total = 0;
  for k = 1:8
    randn('state', 100 + k);
    [~, ~, ci] = floor_stats(sigma * randn(100000, 1), fs, w{1}, 300);
    inside = inside + sum(ci(:, 1) <= level & level <= ci(:, 2));
    total = total + size(ci, 1);
  end
  zt('check', inside / total >= 0.93 && inside / total <= 0.97, ...
     sprintf('%s: the 95 %% interval holds the floor at %.3f of the frequencies', w{1}, inside / total));
end

zt('end');
