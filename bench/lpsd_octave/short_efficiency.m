% Parallel efficiency of short zumka_lpsd calls in Octave: 4e5 samples,
% 120 frequencies (Jdes), on one thread and on every CPU, best of 5
% each; efficiency = t1 / (tN * N) with N = nproc.
%
%   octave-cli --no-history --norc -q --eval \
%     "addpath([pwd '/toolbox'], [pwd '/build/octave']); run('bench/lpsd_octave/short_efficiency.m')"
%
% Set nx_short (default 4e5) or reps (default 5) before running to change them.
if ~exist('nx_short', 'var'), nx_short = 4e5; end
if ~exist('reps', 'var'), reps = 5; end
fs = 1000;
randn('state', 11);
x = randn(nx_short, 1);
all_cpus = nproc();

fprintf('zumka_lpsd, %g samples, 120 frequencies, best of %d, %d CPUs:\n', ...
        nx_short, reps, all_cpus);
for w = {'Hanning', 'HFT248D'}
  zumka_lpsd(x, fs, w{1}, 120, 'Threads', 0, 'Progress', false);   % warm-up
  best = [inf, inf];
  counts = [1, 0];
  for rep = 1:reps
    for k = 1:2
      t = tic;
      zumka_lpsd(x, fs, w{1}, 120, 'Threads', counts(k), 'Progress', false);
      best(k) = min(best(k), toc(t));
    end
  end
  fprintf('  %-8s 1 thread %7.3f s, %2d threads %7.3f s: speed-up %5.2f, efficiency %.2f\n', ...
          w{1}, best(1), all_cpus, best(2), best(1) / best(2), best(1) / (best(2) * all_cpus));
end
