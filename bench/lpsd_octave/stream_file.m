% A record larger than Octave would hold comfortably, from a file of raw
% doubles, fed in blocks (zumka_lpsd_open/feed/result), against the
% in-memory call on the same samples where that fits.
%
%   octave-cli --no-history --eval "addpath([pwd '/toolbox'], [pwd '/build/octave']); nx = 1e8; run('bench/lpsd_octave/stream_file.m')"
%
% nx (default 1e8) samples of a random walk over white noise are written
% to a file in blocks; the file is then fed 2^22 samples at a time. With
% kmem: the megabytes of kernels kept between feeds ('KernelMemory'). With
% in_memory true (default for nx <= 2e8) the record is also read whole and
% zumka_lpsd computes the same estimate (its default detrending,
% 'Prewhiten', 0); the two agree bit for bit. Peak memory: run under /usr/bin/time -v.
if ~exist('nx', 'var'), nx = 1e8; end
if ~exist('in_memory', 'var'), in_memory = nx <= 2e8; end
if ~exist('block', 'var'), block = 2^22; end
if ~exist('kmem', 'var'), kmem = 256; end
fs = 1000;
file = [tempname() '.f64'];
fid = fopen(file, 'w');
randn('state', 1);
walk = 0;
tic;
for k = 0:block:nx - 1
  n = min(block, nx - k);
  w = randn(n, 1);
  v = walk + cumsum(w) * 1e-3 + randn(n, 1);
  walk = walk + sum(w) * 1e-3;
  fwrite(fid, v, 'double');
end
fclose(fid);
printf('wrote %d samples (%.1f GB) in %.1f s\n', nx, nx * 8 / 1e9, toc);
tic;
S = zumka_lpsd_open(fs, nx, 'KernelMemory', kmem);
fid = fopen(file, 'r');
while true
  b = fread(fid, block, 'double');
  if isempty(b), break; end
  S = zumka_lpsd_feed(S, b);
end
fclose(fid);
[P, f] = zumka_lpsd_result(S);
t_stream = toc;
printf('fed in blocks of %d: %.1f s, state %.2f MB, kept kernels %.0f MB, %d frequencies\n', ...
       block, t_stream, numel(S.state) * 8 / 1e6, numel(S.kernels) * 8 / 1e6, numel(f));
if in_memory
  fid = fopen(file, 'r'); x = fread(fid, Inf, 'double'); fclose(fid);
  tic;
  P2 = zumka_lpsd(x, fs, 'Prewhiten', 0, 'Progress', false);
  t_mem = toc;
  printf('in memory: %.1f s; stream / in memory = %.2f; same bits: %d\n', t_mem, t_stream / t_mem, ...
         isequal(P, P2));
end
delete(file);
