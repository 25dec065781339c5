function lpsd_memory(caller, err, nx, C, nf, nthreads, side_by_side, npairs)
% LPSD_MEMORY  An allocation that failed in a run of zumka_lpsd,
% zumka_lcsd, zumka_ltfe or zumka_lcohere, in the caller's terms.
%
%   lpsd_memory(caller, err, nx, C, nf, nthreads, side_by_side, npairs)
%
% When err is an allocation failure (a plug-in's identifier ending in
% ':outOfMemory', Octave's 'Octave:bad-alloc', MATLAB's 'MATLAB:nomem', or
% Octave's mxMalloc failing in a plug-in: no identifier and "<plug-in>:
% failed to allocate N bytes of memory"), raises zumka:<caller>:outOfMemory
% with the memory the run needs for C channels of nx samples, nf
% frequencies and nthreads threads (0 for every CPU), and what would make
% it smaller; otherwise returns.  side_by_side: whether the run neither
% detrends nor overlaps (zumka_lcsd_core then copies the channels).  The
% memory, in bytes:
%   the channels as one matrix            8 nx C
%   the core's workers, each              3 * 8 * 32768 + 8 * 131072
%   zumka_lcsd_core (C >= 2, side_by_side): the channels side by side
%                                         8 nx C2  (C2: C rounded up to even)
%   the results, twice (the core's and the scaled ones):
%     C = 1   S, Sxx, enbw, nav and g     5 * 8 nf
%     C >= 2  S and Sxx nf x C x C complex, enbw, nav and g
%                                         2 * 16 nf C^2 + 3 * 8 nf
%             or, for npairs pairs (given and not empty), nf x P complex
%                                         2 * 16 nf P + 3 * 8 nf
  id = err.identifier;
  if strcmp(id, ['zumka:' caller ':outOfMemory'])
    return;              % already in the caller's terms
  end
  octave_mex = isempty(id) && ~isempty(regexp(err.message, 'failed to allocate \d+ bytes of memory', 'once'));
  % The cores' refusals of storage or outputs beyond what the process can
  % take (zumka:l[pc]sd_core:tooLarge) are out of memory in the caller's
  % terms too.
  if ~(strcmp(id, 'Octave:bad-alloc') || strcmp(id, 'MATLAB:nomem') || octave_mex || ...
       ~isempty(regexp(id, '^zumka:\w+:outOfMemory$', 'once')) || ...
       ~isempty(regexp(id, '^zumka:l[pc]sd_core:tooLarge$', 'once')))
    return;
  end
  if isempty(nthreads) || nthreads == 0
    nthreads = lpsd_default_threads();
  end
  if nargin < 8
    npairs = [];
  end
  [bytes, workers, record, results] = need(nx, C, nf, nthreads, side_by_side, npairs);
  if C == 1
    what = sprintf('%d samples', nx);
  else
    what = sprintf('%d channels of %d samples', C, nx);
  end
  if nthreads == 1
    threads = '1 thread';
  else
    threads = sprintf('%d threads', nthreads);
  end
  % What would help: each part that is a tenth of the whole or more.
  ways = {};
  if nthreads > 1 && workers >= bytes / 10
    ways{end + 1} = sprintf('fewer threads (''Threads'', %d)', max(1, floor(nthreads / 4)));
  end
  if record >= bytes / 10
    ways{end + 1} = 'a shorter record';
  end
  if results >= bytes / 10
    if C > 2
      ways{end + 1} = 'fewer frequencies (Jdes) or channels';
    else
      ways{end + 1} = 'fewer frequencies (Jdes)';
    end
  end
  if isempty(ways)
    ways = {'freeing memory'};
  end
  if numel(ways) > 1
    ways = [strjoin(ways(1:end - 1), ', ') ' or ' ways{end}];
  else
    ways = ways{1};
  end
  error(['zumka:' caller ':outOfMemory'], ...
        'zumka_%s: out of memory: %s, %d frequencies and %s need about %s (%.0f bytes); try %s', ...
        caller, what, nf, threads, size_text(bytes), bytes, ways);
end

function [bytes, workers, record, results] = need(nx, C, nf, nthreads, side_by_side, npairs)
  persistent sizes     % the cores' LPSD_BLOCK_SAMPLES and LPSD_STATE_DOUBLES
  if isempty(sizes)
    sizes = zumka_lpsd_core('constants');
  end
  block = sizes.block_samples;
  sums = sizes.state_doubles;
  workers = nthreads * (3 * 8 * block + 8 * sums);
  record = 8 * nx * C;
  if C == 1
    results = 2 * 5 * 8 * nf;
  else
    record = record + side_by_side * 8 * nx * (C + mod(C, 2));
    if isempty(npairs)
      results = 2 * (2 * 16 * nf * C^2 + 3 * 8 * nf);
    else
      results = 2 * (2 * 16 * nf * npairs + 3 * 8 * nf);
    end
  end
  bytes = workers + record + results;
end

function s = size_text(bytes)
  units = {'bytes', 'kB', 'MB', 'GB', 'TB'};
  k = 1;
  while bytes >= 1000 && k < numel(units)
    bytes = bytes / 1000;
    k = k + 1;
  end
  if k == 1
    s = sprintf('%d bytes', bytes);
  else
    s = sprintf('%.3g %s', bytes, units{k});
  end
end
