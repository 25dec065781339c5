% Octave suite of zumka_lcsd_core (the MEX plug-in built for Octave) and
% of the functions built on it: zumka_lpsd with a matrix, zumka_lcsd,
% zumka_ltfe and zumka_lcohere.  Needs toolbox/, tests/octave and the built
% plug-ins on the path, and octave-signal (butter, freqz).
pkg load signal
zt('begin', 'lcsd');

function [S, Sxx, enbw] = quiet_lcsd(varargin)
  S = []; Sxx = []; enbw = [];
  evalc('[S, Sxx, enbw] = zumka_lcsd_core(varargin{:});');
end

function [P, Pxx, enbw] = quiet_lpsd(varargin)
  P = []; Pxx = []; enbw = [];
  evalc('[P, Pxx, enbw] = zumka_lpsd_core(varargin{:});');
end

% (j, b, a) is exactly the conjugate of (j, a, b); the diagonal is real.
function ok = hermitian(S)
  C = size(S, 2);
  ok = true;
  for a = 1:C
    ok = ok && all(imag(S(:, a, a)) == 0);
    for b = a+1:C
      ok = ok && isequal(S(:, b, a), conj(S(:, a, b)));
    end
  end
end

randn('state', 9);

%% The core: diagonal bit for bit against zumka_lpsd_core, through Octave
nx = 3000;
base = randn(nx, 1);
X5 = [base, 0.3 * base + randn(nx, 1), ones(nx, 1), randn(nx, 1), -base];
m = [0, 1.25, 3, 0.4, 7.7, 2];
L = [4.5, 4.49, 60.2, 2999.6, 37, 37.3];   % rounding both ways, nx, a repeat
windows = {{'Hanning'}, {'Rectangular'}, {'HFT248D'}, {'Kaiser', 150}, {'Nuttall4c'}, {'Flattop', 90}};
for w = 1:numel(windows)
  st = zt('quiet', @zumka_specwin, windows{w}{1}, 16, windows{w}{2:end});
  for C = [1 2 5]
    X = X5(:, 1:C);
    [S, Sxx, enbw] = quiet_lcsd(X, 1000.7, 1:6, 1:6, m, L, st, 3);
    label = sprintf('%s, C = %d', windows{w}{1}, C);
    if C == 1
      zt('check', isreal(S) && isequal(size(S), [6 1]), [label ': real nf x 1']);
    else
      zt('check', iscomplex(S) && isequal(size(S), [6 C C]), [label ': complex nf x C x C']);
    end
    ok = true;
    for c = 1:C
      [P, Pxx, e1] = quiet_lpsd(X(:, c), 1000.7, 1:6, 1:6, m, L, st);
      ok = ok && isequal(real(S(:, c, c)), P) && isequal(real(Sxx(:, c, c)), Pxx) && isequal(enbw, e1);
    end
    zt('check', ok, [label ': diagonal bit for bit']);
    zt('check', hermitian(S) && hermitian(Sxx), [label ': conjugate symmetric']);
  end
end

%% The core's refusals, as a user meets them
st = zt('quiet', @zumka_specwin, 'Hanning', 16);
good = {X5, 1000, 1:6, 1:6, m, L, st};
bad = {
  1, 'abc',             '### input 1 (X) must be a real double matrix, nx x C (one channel per column).'
  1, X5 + 1i,           '### input 1 (X) must be a real double matrix, nx x C (one channel per column).'
  1, single(X5),        '### input 1 (X) must be a real double matrix, nx x C (one channel per column).'
  1, zeros(10, 2, 2),   '### input 1 (X) must be a real double matrix, nx x C (one channel per column).'
  1, zeros(0, 3),       '### X has no rows: nx must be at least 1.'
  1, zeros(3000, 0),    '### X has no columns: there must be at least one channel.'
  6, [L(1:5), 3001],    '### L(6) = 3001 rounds to 3001; segment lengths must round to 1..nx = 3000.'
  7, rmfield(st, 'win'), '### correct the input window structure.'
};
for b = 1:size(bad, 1)
  in = good;
  in{bad{b, 1}} = bad{b, 2};
  zt('error', @() zumka_lcsd_core(in{:}), bad{b, 3}, ['core refuses: ' bad{b, 3}], 3);
end
zt('error', @() zumka_lcsd_core(ones(1, 20000), 1000, zeros(1, 3000), zeros(1, 3000), ...
                                zeros(1, 3000), ones(1, 3000), st), ...
   'can be allocated.', 'core refuses outputs beyond memory', 3);
zt('error', @() zumka_lcsd_core(good{:}), '### incorrect usage', 'core: two outputs', 2);

%% zumka_lpsd with a matrix: every column as zumka_lpsd gives it alone
x3 = X5(:, [1 2 4]);
[Pxx, f, P, enbw] = zumka_lpsd(x3, 100, 'HFT248D', 40, 'Threads', 2);
ok = isequal(size(Pxx), [40 3]) && isequal(size(P), [40 3]) && isequal(size(enbw), [40 1]) && isreal(Pxx);
for c = 1:3
  [Pc, fc, Sc, ec] = zumka_lpsd(x3(:, c), 100, 'HFT248D', 40);
  ok = ok && isequal(Pxx(:, c), Pc) && isequal(P(:, c), Sc) && isequal(f, fc) && isequal(enbw, ec);
end
zt('check', ok, 'zumka_lpsd: matrix columns bit for bit as single calls');
[Pf] = zumka_lpsd(x3, 100.5, [], 40);
[P1] = zumka_lpsd(x3(:, 2), 100.5, [], 40);
zt('check', isequal(Pf(:, 2), P1), 'zumka_lpsd: matrix with a fractional fs');
zt('error', @() zumka_lpsd(zeros(10, 2, 2), 100), 'zumka_lpsd: x must be a real vector or a matrix of columns', 'zumka_lpsd: refuses an N-d array');

%% zumka_lcsd, zumka_ltfe, zumka_lcohere: conventions and consistency
x = base; y = X5(:, 2);
[Pxy, f] = zumka_lcsd(x, y, 1000, 'Hanning', 30);
[Pyx] = zumka_lcsd(y, x, 1000, 'Hanning', 30);
[Pxx] = zumka_lpsd(x, 1000, 'Hanning', 30);
[Pxx_self] = zumka_lcsd(x, x, 1000, 'Hanning', 30);
zt('check', isequal(size(Pxy), [30 1]) && iscomplex(Pxy), 'zumka_lcsd: complex nf x 1');
zt('check', isequal(Pyx, conj(Pxy)), 'zumka_lcsd: swapping x and y conjugates, exactly');
% (A cross term: re*re + im*im, where the diagonal squares the magnitude.)
zt('check', max(abs(real(Pxx_self) ./ Pxx - 1)) < 1e-13 && all(imag(Pxx_self) == 0), 'zumka_lcsd: x with itself is zumka_lpsd to rounding, real');
% y a lagged copy of x: positive phase of Pxy means y leads, so a lag
% gives a negative phase growing with frequency.
d = 3;
lagged = [zeros(d, 1); x(1:end-d)];
[Pl, fl] = zumka_lcsd(x, lagged, 1000, 'Hanning', 30);
sel = fl > 5 & fl < 100;
zt('check', max(abs(angle(Pl(sel)) + 2 * pi * fl(sel) * d / 1000)) < 0.1, 'zumka_lcsd: a lag of 3 samples has phase -2 pi f 3 / fs');
% a matrix y: one column per output, each as its own call
[Pm] = zumka_lcsd(x, [y, lagged], 1000, 'Hanning', 30);
zt('check', isequal(Pm, [Pxy, Pl]), 'zumka_lcsd: matrix y, columns as single calls');
[H, fh, coh, nav] = zumka_ltfe(x, [y, lagged], 1000, 'Hanning', 30);
zt('check', isequal(H, [Pxy, Pl] ./ Pxx), 'zumka_ltfe: H = Pxy ./ Pxx');
[c1, fc, nav1] = zumka_lcohere(x, lagged, 1000, 'Hanning', 30);
[Pll] = zumka_lpsd(lagged, 1000, 'Hanning', 30);
zt('check', isequal(c1, abs(Pl) .^ 2 ./ (Pxx .* Pll)) && isequal(coh(:, 2), c1), 'zumka_lcohere: |Pxy|^2 / (Pxx Pyy), as zumka_ltfe gives it');
[~, ~, ~, Lp] = zumka_lpsd_plan(nx, 1000, 30, [], [], 50);   % Hanning: 50 % overlap
zt('check', isequal(nav, floor((nx - Lp) ./ (Lp / 2)) + 1) && isequal(nav1, nav) && isequal(fc, f), ...
   'zumka_lcohere: nav = floor((nx - L) ./ D) + 1, D = L / 2 at Hanning''s 50 % overlap');
[~, ~, ~, nav0] = zumka_ltfe(x, y, 1000, 'Hanning', 30, 'Overlap', 0);
[~, ~, ~, Lp] = zumka_lpsd_plan(nx, 1000, 30);
zt('check', isequal(nav0, floor(nx ./ Lp)), 'zumka_ltfe: nav = floor(nx ./ L) without overlap');
zt('check', all(c1 >= 0 & c1 <= 1 + 1e-12), 'zumka_lcohere: between 0 and 1');

%% A known system: y = filter(b, a, x) + independent noise, x white
nx = 400000; fs = 1000;
x = randn(nx, 1);
[b, a] = butter(2, 0.1);
sn = 0.05;
y = filter(b, a, x) + sn * randn(nx, 1);
[H, f, coh, nav] = zumka_ltfe(x, y, fs, 'Hanning', 200);
[c2] = zumka_lcohere(x, y, fs, 'Hanning', 200);
h = freqz(b, a, f, fs);
h = h(:);
% Predicted errors of the H1 estimate from the coherence and the number of
% averages: relative error of |H| and error of the phase, one sigma each.
% (The filter has a zero at fs/2: the last frequencies are left out.)
sel = nav >= 20 & f < 0.9 * fs / 2;
sigma = sqrt((1 - coh) ./ (2 * nav .* coh));
zm = log(abs(H) ./ abs(h)) ./ sigma;
zp = angle(H ./ h) ./ sigma;
zt('check', max(abs(zm(sel))) < 6, sprintf('zumka_ltfe: |H| within the predicted error (max %.2f sigma)', max(abs(zm(sel)))));
zt('check', max(abs(zp(sel))) < 6, sprintf('zumka_ltfe: phase within the predicted error (max %.2f sigma)', max(abs(zp(sel)))));
zt('check', std(zm(sel)) > 0.5 && std(zm(sel)) < 1.5 && std(zp(sel)) > 0.5 && std(zp(sel)) < 1.5, ...
   sprintf('zumka_ltfe: errors spread as predicted (%.2f, %.2f)', std(zm(sel)), std(zp(sel))));
% The coherence the noise level predicts, within its spread and bias:
% E[coh] is about c + (1 - c)^2 / nav with a spread of
% sqrt(2 c) (1 - c) / sqrt(nav).  The filter delays y by its group delay
% tau, and segments of L samples then see x and y shifted against each
% other, which lowers the coherence by about the factor rho^2, rho the
% window's autocorrelation at lag tau over its value at 0.  That windowing
% bias is a property of the estimator, not of the noise; the frequencies
% where it reaches half the spread are left out.
ctrue = abs(h) .^ 2 ./ (abs(h) .^ 2 + sn ^ 2);
spread = sqrt(2 * ctrue) .* (1 - ctrue) ./ sqrt(nav);
[~, ~, ~, Lk] = zumka_lpsd_plan(nx, fs, 200);
df = 1e-4 * f;   % group delay in samples, from the phase
tau = -angle(freqz(b, a, f + df, fs)(:) ./ freqz(b, a, f - df, fs)(:)) ./ (2 * pi * 2 * df / fs);
rho = zeros(size(f));
for j = 1:numel(f)
  w = zt('quiet', @zumka_specwin, 'Hanning', Lk(j)).win(:);
  d = floor(tau(j));
  R = @(k) sum(w(1:end-k) .* w(1+k:end));
  rho(j) = (R(d) + (tau(j) - d) * (R(d + 1) - R(d))) / R(0);
end
selc = sel & ctrue .* (1 - rho .^ 2) < 0.5 * spread;
zc = (c2 - ctrue - (1 - ctrue) .^ 2 ./ nav) ./ spread;
zt('check', isequal(c2, coh), 'zumka_lcohere equals the coherence of zumka_ltfe');
zt('check', nnz(selc) > 80 && max(abs(zc(selc))) < 6, ...
   sprintf('zumka_lcohere: the predicted coherence at %d frequencies (max %.2f sigma)', nnz(selc), max(abs(zc(selc)))));
zt('check', std(zc(selc)) > 0.5 && std(zc(selc)) < 1.5, sprintf('zumka_lcohere: spread as predicted (%.2f)', std(zc(selc))));
zt('check', min(ctrue(selc)) < 0.01 && max(ctrue(selc)) > 0.99, 'known system: the coherence checked spans 0.01 to 0.99');

%% Refusals of the functions, naming their arguments
cases = {
  @() zumka_lcsd(x, y), 'zumka_lcsd: usage [Pxy, f] = zumka_lcsd(x, y, fs, win, Jdes, Kdes, Kmin, ''Threads'', n, ''Progress'', tf) or zumka_lcsd(X, fs, ...)'
  @() zumka_lcsd([x x], y, fs), 'zumka_lcsd: x must be a real vector'
  @() zumka_ltfe(x, 'y', fs), 'zumka_ltfe: y must be a real vector, or a real matrix with one channel per column'
  @() zumka_lcohere(x, y(1:end-1), fs), 'zumka_lcohere: y must have as many samples as x (x has 400000, y has 399999 per channel)'
  @() zumka_ltfe(x, y, -1), 'zumka_ltfe: fs must be a positive finite scalar'
  @() zumka_lcohere(x, y, fs, 'Hanning', 'Threads', -1), 'zumka_lcohere: ''Threads'' must be a whole number from 1 to 1024, or 0 for every available CPU'
  @() zumka_lcsd(x, y, fs, 'Hanning', 'Speed', 1), 'zumka_lcsd: unknown option ''Speed'' (the options are ''Threads'', ''Progress'', ''Detrend'', ''TrendFit'', ''Prewhiten'', ''Overlap'', ''Confidence'', ''Fast'', ''Channels'', ''Window'', ''Jdes'', ''Kdes'', ''Kmin'', ''Average'', ''FrequencyRange'' and ''Frequencies'')'
  @() zumka_ltfe(x, y, fs, 5), 'for 5 frequencies give the window first, zumka_ltfe(..., ''Hanning'', 5), or ''Jdes'', 5'
  @() zumka_ltfe(x, y, fs, true), 'zumka_ltfe: win must be a window structure, a window name or {name, psll}'
};
for k = 1:size(cases, 1)
  zt('error', cases{k, 1}, cases{k, 2}, cases{k, 2});
end
ids = {@() zumka_lcsd([x x], y, fs), 'zumka:lcsd:badX'; @() zumka_ltfe(x, {}, fs), 'zumka:ltfe:badY'; ...
       @() zumka_lcohere(x, y(1:9), fs), 'zumka:lcohere:sizeMismatch'; @() zumka_ltfe(x, y, fs, 'Threads', 2.5), 'zumka:ltfe:badThreads'};
for k = 1:size(ids, 1)
  [~, id] = zt('raised', ids{k, 1});
  zt('check', strcmp(id, ids{k, 2}), ['identifier ' ids{k, 2} ' (got ' id ')']);
end

zt('end');
