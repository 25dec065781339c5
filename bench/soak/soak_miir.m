% Soak run of miir_filter: 1e8 samples streamed in 1000 blocks of 1e5
% through a 5-tap filter, the structure carried from block to block.  The
% blocks are made one at a time, so the data in memory is one block; the
% peak must not grow with the stream.  With soak_baseline = true the blocks
% are made but not filtered.
if ~exist('soak_baseline', 'var')
  soak_baseline = false;
end
nblocks = 1000;
n = 1e5;
[bb, aa] = deal([0.0102 0.0408 0.0613 0.0408 0.0102], [1 -1.9684 1.7359 -0.7245 0.1204]);
s = struct('name', 'soak', 'fs', 16384, 'ntaps', 5, 'a', bb, 'b', aa, 'gain', 1, ...
           'histin', zeros(1, 4), 'histout', zeros(1, 4));
randn('seed', 5);
rss = @() str2double(regexp(fileread('/proc/self/status'), 'VmRSS:\s*(\d+)', 'tokens', 'once'){1}) / 1024;
t_filter = 0;
acc = 0;
rss_first = 0;
t0 = tic;
for b = 1:nblocks
  x = randn(n, 1);
  if ~soak_baseline
    t1 = tic;
    evalc('[s, y] = miir_filter(s, x, n);');
    t_filter = t_filter + toc(t1);
    acc = acc + y(end);
  end
  if b == 10
    rss_first = rss();
  end
end
t = toc(t0);
fprintf('soak miir: %d blocks of %d samples in %.2f s (%.2f s in miir_filter, %.2f ns per sample)\n', ...
        nblocks, n, t, t_filter, t_filter / (nblocks * n) * 1e9);
fprintf('soak miir: resident memory after block 10 %.1f MB, after block %d %.1f MB\n', ...
        rss_first, nblocks, rss());
