% Side by side in Octave: zumka_lpsd on one thread and on every CPU, and
% the cost of its grouped runs against one call of zumka_lpsd_core.
%
%   octave-cli --no-history --norc -q --eval \
%     "addpath([pwd '/toolbox'], [pwd '/build/octave']); run('bench/lpsd_octave/threads.m')"
%
% Set nx_big (default 1e7) before running to change the long record.
if ~exist('nx_big', 'var'), nx_big = 1e7; end
fs = 1000;
randn('state', 5);
all_cpus = nproc();

fprintf('zumka_lpsd, %g samples, default plan (1000 frequencies):\n', nx_big);
x = randn(nx_big, 1);
for w = {'Hanning', 'HFT248D'}
  for n = unique([1, all_cpus])
    t = tic;
    P = zumka_lpsd(x, fs, w{1}, 'Threads', n, 'Progress', false);
    fprintf('  %-8s %2d threads: %6.2f s\n', w{1}, n, toc(t));
  end
end
clear x;

fprintf('\ngroups against one core call, 1e6 samples, 1000 frequencies (best of 3):\n');
x = randn(1e6, 1);
[f, r, m, L] = zumka_lpsd_plan(numel(x), fs, 1000, 100, 2);
for w = {'Hanning', 'HFT248D'}
  win = [];
  evalc('win = zumka_specwin(w{1}, 16);');
  for n = unique([1, all_cpus])
    one = inf; grouped = inf;
    for rep = 1:3
      t = tic;
      evalc('[P, Pxx, E] = zumka_lpsd_core(x, fs, f, r, m, L, win, n);');
      one = min(one, toc(t));
      t = tic;
      P = zumka_lpsd(x, fs, w{1}, 1000, 'Threads', n, 'Progress', false);
      grouped = min(grouped, toc(t));
    end
    fprintf('  %-8s %2d threads: one call %6.3f s, groups %6.3f s (%+.1f%%)\n', ...
            w{1}, n, one, grouped, 100 * (grouped / one - 1));
  end
end
