% Side by side in Octave: zumka_lpsd and zumka_lcsd in fast mode (the
% default) and with 'Fast', false, every CPU, the functions' defaults
% otherwise (mean removed, the window's overlap, 1000 frequencies).
%
%   octave-cli --no-history --norc -q --eval \
%     "addpath([pwd '/toolbox'], [pwd '/build/octave']); run('bench/lpsd_octave/fast.m')"
%
% Set nx (default 1e7) before running to change the record.
if ~exist('nx', 'var'), nx = 1e7; end
fs = 1000;
randn('state', 7);
x = randn(nx, 1) + 1e3 * sin(2 * pi * 123.4567 * (0:nx - 1)' / fs);
y = randn(nx, 1);
fprintf('plug-ins with the fast mode: %d; %g samples, %d threads\n', zumka_lpsd_core('fast'), nx, nproc());
for w = {'Hanning', 'HFT248D', {'Kaiser', 150}}
  label = w{1};
  if iscell(label), label = sprintf('Kaiser %g', label{2}); end
  t = tic; pe = zumka_lpsd(x, fs, w{1}, 'Progress', false, 'Fast', false); te = toc(t);
  t = tic; pf = zumka_lpsd(x, fs, w{1}, 'Progress', false); tf = toc(t);
  t = tic; zumka_lcsd(x, y, fs, w{1}, 'Progress', false, 'Fast', false); ce = toc(t);
  t = tic; zumka_lcsd(x, y, fs, w{1}, 'Progress', false); cf = toc(t);
  fprintf('  %-10s zumka_lpsd exact %6.2f s, fast %6.2f s (%.2fx, worst |Pxx fast/exact - 1| %.1e); zumka_lcsd exact %6.2f s, fast %6.2f s (%.2fx)\n', ...
          label, te, tf, te / tf, max(abs(pf ./ pe - 1)), ce, cf, ce / cf);
end
