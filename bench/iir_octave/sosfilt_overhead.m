% SOSFILT_OVERHEAD  What miir_sosfilt costs beyond the miir_filter calls it makes.
%
%   octave-cli --no-history --norc -q --eval \
%     "addpath('toolbox', 'build/octave', 'bench/iir_octave'); sosfilt_overhead"
%
% For blocks of 1e3 and 1e5 samples: miir_filter called directly (it prints
% its "*** input data size" line, which goes to the console here: run with
% the output sent to /dev/null or a file), miir_filter inside evalc, and
% miir_sosfilt with one section and with four; median of many calls after a
% warm-up.  The overhead per call is miir_sosfilt (one section) minus the
% direct miir_filter call.
page_screen_output(false);
reps = str2double(getenv('SOS_REPS')); if isnan(reps), reps = 201; end

function t = median_time(fn, reps)
  fn();
  t = zeros(1, reps);
  for r = 1:reps
    t0 = tic(); fn(); t(r) = toc(t0);
  end
  t = median(t);
end
function direct(F, x)
  [F, y] = miir_filter(F, x, numel(x));
end
function captured(F, x)
  evalc('[F, y] = miir_filter(F, x, numel(x));');
end
function direct4(F, x)
  y = x;
  for s = 1:4
    [F(s), y] = miir_filter(F(s), y, numel(y));
  end
end
function sections(F, x)
  [y, F] = miir_sosfilt(F, x);
end

sos = repmat([1 2 1 1 -1.6 0.7], 4, 1);
F4 = miir_from_sos(sos, 0.025);
F1 = F4(1);
rows = {};
for N = [1e3 1e5]
  x = randn(N, 1);
  r = reps;
  if N > 1e4, r = max(21, round(reps / 10)); end
  t.direct = median_time(@() direct(F1, x), r);
  t.evalc = median_time(@() captured(F1, x), r);
  t.sos1 = median_time(@() sections(F1, x), r);
  t.direct4 = median_time(@() direct4(F4, x), r);
  t.sos4 = median_time(@() sections(F4, x), r);
  rows{end+1} = {N, t};
end
fprintf(2, '\n%8s | %22s | %22s | %22s | %22s | %22s | %s\n', 'block', 'miir_filter direct', ...
        'miir_filter in evalc', 'miir_sosfilt, 1 sec', '4 x miir_filter', 'miir_sosfilt, 4 sec', 'overhead/call');
for k = 1:numel(rows)
  [N, t] = rows{k}{:};
  us = @(v) sprintf('%8.1f us (%5.2f ns/s)', 1e6 * v, 1e9 * v / N);
  fprintf(2, '%8d | %s | %s | %s | %s | %s | %6.1f us (1 section), %6.1f us (4 sections)\n', N, us(t.direct), ...
          us(t.evalc), us(t.sos1), us(t.direct4), us(t.sos4), 1e6 * (t.sos1 - t.direct), 1e6 * (t.sos4 - t.direct4));
end
