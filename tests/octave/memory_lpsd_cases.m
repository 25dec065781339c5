% Allocation failures of zumka_lpsd, zumka_lcsd, zumka_ltfe and
% zumka_lcohere: run by memory_lpsd.sh under an address-space limit that
% leaves room for one record of NX samples but not for the copies a
% cross-spectrum makes of it, nor for the results of 400 channels.  Each
% failure must come back as zumka:<function>:outOfMemory, naming the
% function, the bytes of the documented formula and what would help.
% (Not a test_*.m suite: without the limit its records would be computed.)
zt('begin', 'octave_lpsd_memory');
limits = fileread('/proc/self/limits');
if ~isempty(regexp(limits, 'Max address space\s+unlimited', 'once'))
  zt('check', false, 'an address-space limit is in force (run me from memory_lpsd.sh)');
  zt('end');
end

% The documented need: channels 8 nx C, 1835008 bytes per worker, the side
% by side copy 8 nx C2 (C >= 2, neither detrending nor overlap: sbs), the
% results twice.
% The results of P pairs of channels: zumka_lpsd of a matrix makes C, the
% cross functions 2 C - 1, zumka_lcsd(X, fs) all C^2.
need = @(nx, C, nf, nt, sbs, P) 8 * nx * C + nt * (3 * 8 * 32768 + 8 * 131072) + ...
       sbs * (C > 1) * 8 * nx * (C + mod(C, 2)) + ...
       2 * ((C == 1) * 5 * 8 * nf + (C > 1) * (2 * 16 * nf * P + 3 * 8 * nf));

% Two channels of 2.5e7 samples fit, the core's side-by-side copy of them
% (made without detrending and overlap) does not: the plug-in's own
% allocation fails.
X = zeros(2.5e7, 2); X(1:2:end, :) = 1;
[msg, id] = zt('raised', @() zumka_lpsd(X, 1000, 'Hanning', 'Threads', 2, 'Progress', false, ...
                                        'Detrend', 'none', 'Overlap', 0));
fprintf('   %s\n', msg);
zt('check', strcmp(id, 'zumka:lpsd:outOfMemory'), ['the core''s allocation (got ' id ': ' msg ')']);
zt('check', ~isempty(strfind(msg, sprintf('(%.0f bytes)', need(2.5e7, 2, 1000, 2, 1, 2)))), ...
   ['the core''s allocation: the bytes needed in: ' msg]);
clear X;

% The record of the cross-spectra, which make their [x, y] and the core
% its copy of that.
nx = 4e7;
x = zeros(nx, 1); x(1:2:end) = 1;
y = x;                 % shares x's data until written

% function, call, channels, samples, frequencies, what it must suggest
cases = {
  'lcsd',    @() zumka_lcsd(x, y, 1000, 'Threads', 2, 'Progress', false),    2, nx, 1000, 'a shorter record'
  'ltfe',    @() zumka_ltfe(x, y, 1000, 'Threads', 2, 'Progress', false),    2, nx, 1000, 'a shorter record'
  'lcohere', @() zumka_lcohere(x, y, 1000, 'Threads', 2, 'Progress', false), 2, nx, 1000, 'a shorter record'
  'lcsd',    @() zumka_lcsd(x(1:3000) .* ones(1, 400), 1, 'Hanning', 'Threads', 2, 'Progress', false), ...
                                                                             400, 3000, 1000, 'fewer frequencies (Jdes) or channels'
};
for k = 1:size(cases, 1)
  [fn, call, C, n, nf, hint] = cases{k, :};
  [msg, id] = zt('raised', call);
  fprintf('   %s\n', msg);
  zt('check', strcmp(id, ['zumka:' fn ':outOfMemory']), [fn ': identifier (got ' id ': ' msg ')']);
  zt('check', strncmp(msg, ['zumka_' fn ': out of memory: '], numel(fn) + 21), [fn ': names the function']);
  P = 2 * C - 1;                     % x against y
  if n == 3000, P = C^2; end          % the full matrix of zumka_lcsd(X, fs)
  bytes = sprintf('(%.0f bytes)', need(n, C, nf, 2, 0, P));
  zt('check', ~isempty(strfind(msg, bytes)), [fn ': the bytes needed, ' bytes ' in: ' msg]);
  zt('check', ~isempty(strfind(msg, sprintf('%d frequencies and 2 threads', nf))), [fn ': the run''s sizes']);
  zt('check', ~isempty(strfind(msg, ['try ' hint])) || ~isempty(strfind(msg, hint)), [fn ': suggests ' hint]);
end

% The spectra of 400 channels alone cost memory in the channels (the
% products of every pair would need 10 GB): they run under the limit.
Pm = zt('quiet', @() zumka_lpsd(x(1:3000) .* ones(1, 400), 1, 'Hanning', 'Threads', 2, 'Progress', false));
zt('check', isequal(size(Pm), [1000, 400]) && all(isfinite(Pm(:))), 'zumka_lpsd of 400 channels within the limit');
clear Pm;

% Direct calls of the plug-ins beyond what the process can take: refused
% with their identifiers before anything is allocated (no host error
% without one), and the M helpers' out of memory in their own terms.
direct = {
  'specwin Hanning 1e9',  @() zumka_specwin('Hanning', 1e9),       'zumka:specwin:outOfMemory', 1
  'specwin Kaiser 3e8',   @() zumka_specwin('Kaiser', 3e8, 150),   'zumka:specwin:outOfMemory', 1
  'lcsd_core outputs',    @() zumka_lcsd_core(ones(8, 300), 1000, zeros(1, 3000), zeros(1, 3000), ...
                                              zeros(1, 3000), 8 * ones(1, 3000), zumka_specwin('Hanning', 8)), ...
                          'zumka:lcsd_core:tooLarge', 3
  'lcsd_core pairs',      @() zumka_lcsd_core(ones(8, 300), 1000, zeros(1, 3e5), zeros(1, 3e5), zeros(1, 3e5), ...
                                              8 * ones(1, 3e5), zumka_specwin('Hanning', 8), 1, ...
                                              struct('pairs', [(1:300)', (300:-1:1)'])), ...
                          'zumka:lcsd_core:tooLarge', 4
};
for k = 1:size(direct, 1)
  id = '';
  out = cell(1, direct{k, 4});
  try
    evalc('[out{:}] = direct{k, 2}();');
  catch e
    id = e.identifier;
  end
  zt('check', strcmp(id, direct{k, 3}), sprintf('%s: %s (got ''%s'')', direct{k, 1}, direct{k, 3}, id));
end
keep = x(1:1e4);
clear x y;
big = zeros(1e7, 2);   % 160 MB fit; the filter's copies of them do not
id = '';
try
  evalc('[~, ~] = miir_filter(miir_from_sos([1 2 1 1 -0.5 0.1]), big, numel(big));');
catch e
  id = e.identifier;
end
zt('check', strcmp(id, 'zumka:miir_filter:outOfMemory'), ['miir_filter: outOfMemory (got ' id ')']);
[msg, id] = zt('raised', @() miir_sosfilt(miir_from_sos([1 2 1 1 -0.5 0.1; 1 0 -1 1 0.2 0.3]), big));
zt('check', strcmp(id, 'zumka:miir_sosfilt:outOfMemory'), ['miir_sosfilt: outOfMemory (got ' id ': ' msg ')']);
clear big;

% The memory is free again: a small run after the failures works.
P = zt('quiet', @() zumka_lpsd(keep, 1, 'Threads', 2, 'Progress', false));
zt('check', numel(P) == 1000 && all(isfinite(P)), 'a run after the failures');
% All five outputs under the limit (the intervals and degrees of freedom
% are the library's: no FFT of the host's, which could wait forever on
% threads it cannot start): complete.
out = cell(1, 5);
evalc('[out{:}] = zumka_lpsd(keep, 1, ''Threads'', 2);');
zt('check', numel(out{1}) == 1000 && isstruct(out{5}) && all(isfinite(out{5}.dof)), ...
   'five outputs under the limit');
zt('end');
