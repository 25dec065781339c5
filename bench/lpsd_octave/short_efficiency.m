% Parallel efficiency of short zumka_lpsd calls in Octave: 4e5 samples,
% 120 frequencies (Jdes), on one thread and on every CPU, best of 5
% each; efficiency = t1 / (tN * N) with N = nproc.
%
%   octave-cli --no-history --norc -q --eval \
%     "addpath([pwd '/toolbox'], [pwd '/build/octave']); run('bench/lpsd_octave/short_efficiency.m')"
%
% Set nx_short (default 4e5) or reps (default 5) before running to change
% them.  Both arithmetics are measured ('Fast', false and true).
if ~exist('nx_short', 'var'), nx_short = 4e5; end
if ~exist('reps', 'var'), reps = 5; end
fs = 1000;
ifelse_text = @(fast) {'exact', 'fast'}{fast + 1};
randn('state', 11);
x = randn(nx_short, 1);
all_cpus = nproc();

fprintf('zumka_lpsd, %g samples, 120 frequencies, best of %d, %d CPUs:\n', ...
        nx_short, reps, all_cpus);
for fast = [false, true]
for w = {'Hanning', 'HFT248D'}
  P = zumka_lpsd(x, fs, w{1}, 120, 'Threads', 0, 'Progress', false, 'Fast', fast);   % warm-up
  best = [inf, inf];
  counts = [1, 0];
  for rep = 1:reps
    for k = 1:2
      t = tic;
      P = zumka_lpsd(x, fs, w{1}, 120, 'Threads', counts(k), 'Progress', false, 'Fast', fast);
      best(k) = min(best(k), toc(t));
    end
  end
  fprintf('  %-8s %-5s 1 thread %7.3f s, %2d threads %7.3f s: speed-up %5.2f, efficiency %.2f\n', ...
          w{1}, ifelse_text(fast), best(1), all_cpus, best(2), best(1) / best(2), ...
          best(1) / (best(2) * all_cpus));
end
end
