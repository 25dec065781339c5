% The filter helpers of toolbox/: miir_from_tf, miir_zi, miir_from_sos,
% miir_sosfilt and miir_sosfiltfilt, against Octave's filter() and
% octave-signal.  Second-order sections are built here from butter's poles
% and zeros (cplxpair, poly): octave-signal's zp2sos and tf2sos return
% malformed sections under this Octave.
zt('begin', 'miir_tools');
pkg load signal

% Sections of a butter design: conjugate pole pairs, each with two zeros.
function [sos, k] = butter_sos(order, w)
  [z, p, k] = butter(order, w);
  p = cplxpair(p);
  z = sort(real(z));                  % zeros at +1 and -1 only
  K = numel(p) / 2;
  sos = zeros(K, 6);
  if numel(z) == 2 * K && any(z > 0) && any(z < 0)    % band-pass: one zero at +1, one at -1
    zs = [z(z < 0), z(z > 0)];
  else
    zs = reshape(z, 2, []).';
  end
  for s = 1:K
    sos(s, :) = [real(poly(zs(s, :))), real(poly(p(2 * s - 1:2 * s)))];
  end
end

% The cascade of Octave filter() calls, one per section.
function y = cascade(sos, k, x)
  y = k * x;
  for s = 1:size(sos, 1)
    y = filter(sos(s, 1:3), sos(s, 4:6), y);
  end
end

% miir_filter over x cut at edges, the structure carried along (quietly).
function [F, y] = filter_blocks(F, x, edges)
  y = zeros(0, 1);
  for k = 1:numel(edges) - 1
    blk = x(edges(k) + 1:edges(k + 1));
    evalc('[F, yk] = miir_filter(F, blk, numel(blk));');
    y = [y; yk];
  end
end

randn('seed', 7);
x = randn(6000, 1);
rel = @(y, r) max(abs(y - r)) / max(abs(r));

%% miir_from_tf: Octave's (b, a), normalised and padded
designs = {};
[b, a] = butter(4, 0.2);           designs(end+1, :) = {'butter 4', b, a};
[b, a] = cheby1(5, 1, 0.3);        designs(end+1, :) = {'cheby1 5', 3 * b, 3 * a};   % a(1) = 3
designs(end+1, :) = {'short b', [1 0.5], [2 -0.5 0.25 0.1]};
designs(end+1, :) = {'short a', [0.2 0.3 0.2 0.1 0.05], [1 -0.4]};
designs(end+1, :) = {'FIR', [0.25 0.5 0.25], 1};
designs(end+1, :) = {'gain only', 3, 2};
for d = 1:size(designs, 1)
  [label, b, a] = designs{d, :};
  F = miir_from_tf(b, a);
  n = max(numel(b), numel(a));
  zt('check', isequal(fieldnames(F), {'name'; 'fs'; 'ntaps'; 'a'; 'b'; 'gain'; 'histin'; 'histout'}) && ...
     F.ntaps == n && numel(F.a) == n && numel(F.b) == n && F.b(1) == 1 && F.gain == 1 && ...
     isequal(F.histin, zeros(1, n - 1)) && isequal(F.histout, zeros(1, n - 1)), [label ': structure']);
  ref = filter(b, a, x);
  [Fe, y] = filter_blocks(F, x, [0 1 7 100 2999 6000]);
  zt('check', rel(y, ref) < 1e-12, sprintf('%s: against filter(b, a): %g', label, rel(y, ref)));
  % miir_zi continues in Octave what miir_filter began, and 'zi' the reverse.
  [Fh, y1] = filter_blocks(F, x, [0 2000]);
  y2 = filter(b, a, x(2001:end), miir_zi(Fh));
  zt('check', rel([y1; y2], ref) < 1e-12, sprintf('%s: filter(b, a, x, miir_zi(F)) continues: %g', label, rel([y1; y2], ref)));
  [r1, zf] = filter(b, a, x(1:2000));
  if n > 1
    G = miir_from_tf(b, a, 'zi', zf);
    [~, y2] = filter_blocks(G, x, [2000 6000]);
    zt('check', rel([r1; y2], ref) < 1e-11, sprintf('%s: ''zi'' continues filter(): %g', label, rel([r1; y2], ref)));
    zt('check', max(abs(miir_zi(G) - zf)) < 1e-12 * max(1, max(abs(zf))), [label ': miir_zi inverts ''zi''']);
  end
end
F = miir_from_tf([1 2], [1 0.5], 'NAME', 'lp', 'fs', 250);
zt('check', strcmp(F.name, 'lp') && F.fs == 250, 'name and fs options');
% A hand-made structure with a short numerator: miir_zi reads it as the plug-in does.
H = struct('name', 'h', 'fs', 1, 'ntaps', 4, 'a', [1 0.5], 'b', [1 -0.5 0.1 0.05], 'gain', 2, ...
           'histin', 0, 'histout', [0 0 0]);
[H, y1] = filter_blocks(H, x, [0 1000]);
y2 = filter(2 * [1 0.5], H.b, x(1001:end), miir_zi(H));
zt('check', rel([y1; y2], filter(2 * [1 0.5], H.b, x)) < 1e-12, 'miir_zi of a short numerator with a gain');

[b20, a20] = butter(20, [0.1 0.2]);
refusals = {
  @() miir_from_tf([1 1], [0 1]),            'zumka:miir_from_tf:zeroA1',      'a(1) is 0',       'a(1) = 0';
  @() miir_from_tf(b20, a20),                'zumka:miir_from_tf:tooManyTaps', 'miir_from_sos',   'butter(20, [.1 .2]): 41 taps';
  @() miir_from_tf([1 NaN], [1 0.5]),        'zumka:miir_from_tf:nonFinite',   'b has a NaN',     'NaN in b';
  @() miir_from_tf([1 1], [1 Inf]),          'zumka:miir_from_tf:nonFinite',   'a has a NaN or Inf', 'Inf in a';
  @() miir_from_tf([], 1),                   'zumka:miir_from_tf:badB',        'b must be',       'empty b';
  @() miir_from_tf(1, [1 1i]),               'zumka:miir_from_tf:badA',        'a must be',       'complex a';
  @() miir_from_tf(1, 1, 'gain', 2),         'zumka:miir_from_tf:badOption',   '''gain''',        'unknown option';
  @() miir_from_tf(1, 1, 'name'),            'zumka:miir_from_tf:badOption',   'pairs',           'odd option list';
  @() miir_from_tf(1, 1, 'fs', NaN),         'zumka:miir_from_tf:badFs',       '''fs''',          'NaN fs';
  @() miir_from_tf(1, 1, 'name', 5),         'zumka:miir_from_tf:badName',     '''name''',        'numeric name';
  @() miir_from_tf([1 2], [1 .5], 'zi', [1 2]), 'zumka:miir_from_tf:badZi',    '1 values',        'zi of the wrong length';
  @() miir_from_tf([1 2 0], [1 .5 0], 'zi', [1; 1]), 'zumka:miir_from_tf:badZi', 'no input and output histories', 'zi no history gives';
  @() miir_zi(struct('a', 1)),               'zumka:miir_zi:badFilter',        'filter structure', 'miir_zi of no filter';
};
for r = 1:size(refusals, 1)
  zt('error_id', refusals{r, 1}, refusals{r, 2}, refusals{r, 3}, ['refused: ' refusals{r, 4}], 1);
end

%% Second-order sections
cases = {'butter(8, 0.002)', 8, 0.002; 'butter(10, [0.1 0.2])', 10, [0.1 0.2]; 'butter(3, 0.3)', 3, 0.3};
for c = 1:size(cases, 1)
  [label, order, w] = cases{c, :};
  if order == 3
    [z, p, k] = butter(3, 0.3);   % one real pole: a first-order section padded with zeros
    p = cplxpair(p);
    sos = [real(poly(z(1:2))), real(poly(p(1:2))); [1 1 0], [1 -p(3) 0]];
  else
    [sos, k] = butter_sos(order, w);
  end
  F = miir_from_sos(sos, k, 'name', 'sec', 'fs', 100);
  K = size(sos, 1);
  zt('check', isequal(size(F), [1 K]) && all([F.ntaps] == 3) && F(1).gain == k && all([F(2:end).gain] == 1) && ...
     strcmp(F(K).name, 'sec') && F(K).fs == 100, [label ': 1 x K sections, gain on the first']);
  ref = cascade(sos, k, x);
  [FK, y] = miir_sosfilt(F, x);
  zt('check', isequal(size(y), [numel(x) 1]) && rel(y, ref) < 1e-10, sprintf('%s: against a filter() cascade: %g', label, rel(y, ref)));
  % Streaming: blocks of any sizes give one call's bits and final state.
  G = F; joined = zeros(0, 1);
  edges = [0 1 2 3 50 1000 1001 5999 6000];
  for e = 1:numel(edges) - 1
    [G, yb] = miir_sosfilt(G, x(edges(e) + 1:edges(e + 1)).');   % rows are fine too
    joined = [joined; yb];
  end
  zt('check', isequal(joined, y) && isequal(G, FK), [label ': blocks equal one call, bit for bit']);
  % Zero phase: the state rule of miir_filtfilt, section by section.
  [~, zz] = miir_sosfiltfilt(F, x);
  fwd = k * x; zf = cell(1, K);
  for s = 1:K
    [fwd, zf{s}] = filter(sos(s, 1:3), sos(s, 4:6), fwd);
  end
  back = k * flipud(fwd);           % the gain acts in both passes
  for s = 1:K
    back = filter(sos(s, 1:3), sos(s, 4:6), back, zf{s});
  end
  zt('check', rel(zz, flipud(back)) < 1e-10, sprintf('%s: zero phase against filter() passes: %g', label, rel(zz, flipud(back))));
end
out = evalc('[~, y] = miir_sosfilt(F, x); [~, y] = miir_sosfiltfilt(F, x);');
zt('check', isempty(out), 'sections are quiet');
[~, y0] = miir_sosfilt(F, zeros(0, 1));
zt('check', isequal(size(y0), [0 1]), 'an empty block');

% One structure: miir_sosfilt is miir_filter, miir_sosfiltfilt is miir_filtfilt.
[b, a] = butter(4, 0.2);
F = miir_from_tf(b, a);
evalc('[F1, y1] = miir_filter(F, x, numel(x));');
[F2, y2] = miir_sosfilt(F, x);
zt('check', isequal(y1, y2) && isequal(F1, F2), 'one structure: miir_filter''s bits');
[F1, y1] = miir_filtfilt(F, x, numel(x));
[F2, y2] = miir_sosfiltfilt(F, x);
zt('check', isequal(y1, y2) && isequal(F1, F2), 'one structure: miir_filtfilt''s bits');
% Against octave-signal's filtfilt: the edges differ, the middle agrees.
ref = filtfilt(b, a, x);
mid = 500:numel(x) - 500;
zt('check', rel(y2(mid), ref(mid)) < 1e-9 && rel(y2, ref) > 1e-6, ...
   sprintf('zero phase against filtfilt: middle %g, whole %g', rel(y2(mid), ref(mid)), rel(y2, ref)));

[sos, k] = butter_sos(4, 0.1);
bad = sos; bad(2, 4) = 0;
F = miir_from_sos(sos, k);
Fbad = F; Fbad(2).ntaps = 50;
refusals = {
  @() miir_from_sos(bad, k),             'zumka:miir_from_sos:zeroA0',    'row 2 of sos has a0 = 0', 'a row with a0 = 0';
  @() miir_from_sos(sos(:, 1:5), k),     'zumka:miir_from_sos:badSos',    'K x 6',                   'five columns';
  @() miir_from_sos(zeros(0, 6)),        'zumka:miir_from_sos:badSos',    'K x 6',                   'no section';
  @() miir_from_sos(sos, NaN),           'zumka:miir_from_sos:nonFinite', 'finite',                  'NaN gain';
  @() miir_from_sos(sos, [1 2]),         'zumka:miir_from_sos:badG',      'g must be',               'vector gain';
  @() miir_sosfilt(struct('a', 1), x),   'zumka:miir_sosfilt:badFilter',  'fields name, fs',         'no filter fields';
  @() miir_sosfilt(F, 'abc'),            'zumka:miir_sosfilt:badX',       'x must be',               'char x';
  @() miir_sosfilt(Fbad, x),             'zumka:miir_sosfilt:badSection', 'section 2 of F: miir_filter: ### the filter field ntaps', 'bad section';
  @() miir_sosfiltfilt(Fbad, x),         'zumka:miir_sosfiltfilt:badSection', 'miir_sosfiltfilt: section 2', 'bad section, zero phase';
  @() miir_sosfiltfilt(F, ones(2)),      'zumka:miir_sosfiltfilt:badX',   'x must be',               'matrix x';
};
for r = 1:size(refusals, 1)
  zt('error_id', refusals{r, 1}, refusals{r, 2}, refusals{r, 3}, ['refused: ' refusals{r, 4}], 1 + (r > 5));
end
% Extra fields are dropped, not an assignment error.
Fx = F; [Fx.note] = deal('x');
[Fx, y] = miir_sosfilt(Fx, x);
zt('check', numel(fieldnames(Fx)) == 8, 'extra fields dropped');

zt('end');
