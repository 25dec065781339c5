% Side by side in Octave: the LPSD functions on 8 channels against one call
% of zumka_lcsd_core on the same data, plan and options (the functions'
% defaults: Hanning, mean removed, 50 % overlap, every CPU).
%
%   octave-cli --no-history --norc -q --eval \
%     "addpath([pwd '/toolbox'], [pwd '/build/octave']); run('bench/lpsd_octave/channels.m')"
%
% Set sizes (default [1e6, 1e7]) and reps (default [3, 1]) before running
% to change the records and the repetitions (the best of them is shown).
if ~exist('sizes', 'var'), sizes = [1e6, 1e7]; end
if ~exist('reps', 'var'), reps = [3, 1]; end
fs = 1000; C = 8;
win = [];
evalc('win = zumka_specwin(''Hanning'', 16);');
o = struct('detrend', 1, 'overlap', win.rov / 100, 'quiet', true);
for k = 1:numel(sizes)
  nx = sizes(k);
  randn('state', 1);
  X = randn(nx, C);
  x = X(:, 1); Y = X(:, 2:end);
  [f, r, m, L] = zumka_lpsd_plan(nx, fs, 1000, 100, 2, win.rov);
  names = {'zumka_lcsd_core', 'zumka_lpsd(X)', 'zumka_lcsd(x, Y)', 'zumka_ltfe(x, Y)', 'zumka_lcohere(x, Y)'};
  calls = {@() zumka_lcsd_core(X, fs, f, r, m, L, win, 0, o), ...
           @() zumka_lpsd(X, fs, 'Progress', false), ...
           @() zumka_lcsd(x, Y, fs, 'Progress', false), ...
           @() zumka_ltfe(x, Y, fs, 'Progress', false), ...
           @() zumka_lcohere(x, Y, fs, 'Progress', false)};
  best = inf(1, numel(calls));
  for rep = 1:reps(min(k, numel(reps)))
    for c = 1:numel(calls)         % interleaved: drifts of the machine hit all alike
      t = tic;
      if c == 1
        [S, Sxx, e, nav, g] = calls{c}();   % the core wants its outputs
      else
        P = calls{c}();                    % an output: no plot
      end
      best(c) = min(best(c), toc(t));
    end
  end
  fprintf('%d channels of %g samples, 1000 frequencies, %d threads (best of %d):\n', ...
          C, nx, nproc(), reps(min(k, numel(reps))));
  for c = 1:numel(calls)
    fprintf('  %-20s %7.2f s  (%+.1f%% against the core call)\n', names{c}, best(c), ...
            100 * (best(c) / best(1) - 1));
  end
end
