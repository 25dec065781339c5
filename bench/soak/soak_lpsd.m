% Soak run of zumka_lpsd_core: 1e7 samples of white noise at 1 kHz with the
% full default plan (1000 frequencies, 100 averages wished, at least 2).
% With soak_baseline = true only the data and the plan are made, so that
% the difference of the two peaks is what the plug-in needs.
if ~exist('soak_baseline', 'var')
  soak_baseline = false;
end
nx = 1e7;
fs = 1000;
randn('seed', 3);
x = randn(nx, 1);
[f, r, m, L] = zumka_lpsd_plan(nx, fs);
win = zumka_specwin('Hanning', 16);
fprintf('soak lpsd: nx = %d, nf = %d, longest segment %d, sum of segment lengths %.4g\n', ...
        nx, numel(f), max(L), sum(L));
if ~soak_baseline
  t0 = tic;
  evalc('[P, Pxx, enbw] = zumka_lpsd_core(x, fs, f, r, m, L, win);');
  t = toc(t0);
  % white noise of variance 1: Pxx about 2/fs across the band
  fprintf('soak lpsd: %.2f s, %.3g ns per sample and frequency, median Pxx*fs/2 = %.4f\n', ...
          t, t / (nx * numel(f)) * 1e9, median(Pxx) * fs / 2);
end
