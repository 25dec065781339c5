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
  [y, FK] = miir_sosfilt(F, x);
  zt('check', isequal(size(y), [numel(x) 1]) && rel(y, ref) < 1e-10, sprintf('%s: against a filter() cascade: %g', label, rel(y, ref)));
  % Streaming: blocks of any sizes give one call's bits and final state.
  G = F; joined = zeros(0, 1);
  edges = [0 1 2 3 50 1000 1001 5999 6000];
  for e = 1:numel(edges) - 1
    [yb, G] = miir_sosfilt(G, x(edges(e) + 1:edges(e + 1)).');   % rows are fine too
    joined = [joined; yb];
  end
  zt('check', isequal(joined, y) && isequal(G, FK), [label ': blocks equal one call, bit for bit']);
  % Zero phase without padding: the state rule of miir_filtfilt, section
  % by section.
  zz = miir_sosfiltfilt(F, x, 'Padding', 'none');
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
out = evalc('y = miir_sosfilt(F, x); y = miir_sosfiltfilt(F, x); Y = miir_sosfilt(F, [x, x]);');
zt('check', isempty(out), 'sections are quiet');
y0 = miir_sosfilt(F, zeros(0, 1));
zt('check', isequal(size(y0), [0 1]), 'an empty block');

% One structure: miir_sosfilt is miir_filter, miir_sosfiltfilt is miir_filtfilt.
[b, a] = butter(4, 0.2);
F = miir_from_tf(b, a);
evalc('[F1, y1] = miir_filter(F, x, numel(x));');
[y2, F2] = miir_sosfilt(F, x);
zt('check', isequal(y1, y2) && isequal(F1, F2), 'one structure: miir_filter''s bits');
[F1, y1] = miir_filtfilt(F, x, numel(x));
[y2, F2] = miir_sosfiltfilt(F, x, 'Padding', 'none');
zt('check', isequal(y1, y2) && isequal(F1, F2), 'one structure, no padding: miir_filtfilt''s bits');
% Against octave-signal's filtfilt: padded (the default), the whole record
% agrees; without padding the edges differ and the middle agrees.
ref = filtfilt(b, a, x);
y3 = miir_sosfiltfilt(F, x);
mid = 500:numel(x) - 500;
zt('check', rel(y3, ref) < 1e-10, sprintf('zero phase against filtfilt, whole record: %g', rel(y3, ref)));
zt('check', rel(y2(mid), ref(mid)) < 1e-9 && rel(y2, ref) > 1e-6, ...
   sprintf('no padding against filtfilt: middle %g, whole %g', rel(y2(mid), ref(mid)), rel(y2, ref)));

% The edges as filtfilt treats them, over whole records with an offset and
% a drift: (b, a) and sections, one and several channels, records shorter
% than the padding; each against filtfilt(b, a) of the same filter.
randn('state', 41);
t = (0:3999)';
drift = 1.0 + 3e-4 * t + 0.05 * randn(4000, 1);
[sos6, k6] = butter_sos(6, 0.08);
[b6, a6] = sos2tf(sos6, k6);
[b4, a4] = butter(4, 0.03);
[b2, a2] = cheby1(2, 1, 0.2);
cases = {
  % label, structure, b, a, data
  'butter(4) as (b, a), offset and drift', miir_from_tf(b4, a4), b4, a4, drift
  'butter(6) in sections, offset and drift', miir_from_sos(sos6, k6), b6, a6, drift
  'cheby1(2) as (b, a), a step at the start', miir_from_tf(b2, a2), b2, a2, [5; zeros(999, 1)] + 2
  'butter(6) in sections, three channels', miir_from_sos(sos6, k6), b6, a6, [drift, -drift, 1e3 + drift]
  'butter(4) as (b, a), 13 samples (fewer than 3 x 4 + 1 at the edge)', miir_from_tf(b4, a4), b4, a4, drift(1:13)
};
for k = 1:size(cases, 1)
  [label, G, bb, aa, xx] = cases{k, :};
  y = miir_sosfiltfilt(G, xx);
  if size(xx, 1) > 3 * (max(numel(bb), numel(aa)) - 1)
    r = filtfilt(bb, aa, xx);
  else
    % filtfilt refuses a record this short: its rule with the padding the
    % record allows
    r = padded_filtfilt(bb, aa, xx, size(xx, 1) - 1);
  end
  err = max(abs(y(:) - r(:))) / max(abs(xx(:)));
  zt('check', isequal(size(y), size(xx)) && err < 1e-10, sprintf('%s: against filtfilt, edges included: %g', label, err));
end
% The result does not depend on the histories the structure comes with.
G = miir_from_sos(sos6, k6);
[~, Gs] = miir_sosfilt(G, randn(500, 1));
zt('check', isequal(miir_sosfiltfilt(Gs, drift), miir_sosfiltfilt(G, drift)), ...
   'padded: the same result from a structure left over from a stream');
% Without padding, the former result: forward through the sections, then
% backward from the states the forward pass ended in.
[yf, Gf] = miir_sosfilt(G, drift);
yb = miir_sosfilt(Gf, flipud(yf));
zt('check', isequal(miir_sosfiltfilt(G, drift, 'Padding', 'none'), flipud(yb)), ...
   '''Padding'', ''none'': the plain forward-backward pass, bit for bit');
[msg, id] = zt('raised', @() miir_sosfiltfilt(G, drift, 'Padding', 'even'));
zt('check', strcmp(id, 'zumka:miir_sosfiltfilt:badPadding') && ~isempty(strfind(msg, '''Padding'' must be ''odd''')), ...
   ['a padding that is none of odd and none: ' msg]);
[msg, id] = zt('raised', @() miir_sosfilt(G, drift, 'Padding', 'odd'));
zt('check', strcmp(id, 'zumka:miir_sosfilt:badOption'), ['miir_sosfilt has no padding: ' msg]);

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
  @() miir_sosfiltfilt(F, ones(2, 2, 2)), 'zumka:miir_sosfiltfilt:badX',  'x must be',               'three-dimensional x';
};
for r = 1:size(refusals, 1)
  zt('error_id', refusals{r, 1}, refusals{r, 2}, refusals{r, 3}, ['refused: ' refusals{r, 4}], 1 + (r > 5));
end
% Extra fields are dropped, not an assignment error.
Fx = F; [Fx.note] = deal('x');
[y, Fx] = miir_sosfilt(Fx, x);
zt('check', numel(fieldnames(Fx)) == 8, 'extra fields dropped');

%% The outputs: y first, the structure second, the former order on request
[sos, k] = butter_sos(6, 0.05);
F = miir_from_sos(sos, k);
for fn = {@miir_sosfilt, @miir_sosfiltfilt}
  f = fn{1}; name = func2str(f);
  [y, G] = f(F, x);
  [G2, y2] = f(F, x, 'Order', 'Fy');
  [y3, G3] = f(F, x, 'order', 'yf');     % names and values in any letter case
  y1 = f(F, x);
  zt('check', isnumeric(y) && isequal(size(y), [numel(x) 1]) && isstruct(G) && isequal(size(G), size(F)), ...
     [name ': [y, F], y a column and F the 1 x K structure']);
  zt('check', zt('same', y, y2) && isequal(G, G2) && zt('same', y, y3) && isequal(G, G3) && zt('same', y, y1), ...
     [name ': ''Order'', ''Fy'' gives [F, y] with the same bits; one output is y']);
  % A loop still written in the former order hands y on as F: the next call says what changed.
  [Gold, yold] = f(F, x(1:3000));
  [msg, id] = zt('raised', @() f(Gold, x(3001:end)));
  zt('check', strcmp(id, ['zumka:' name ':outputOrder']) && ~isempty(strfind(msg, '[y, F]')) && ...
     ~isempty(strfind(msg, '''Order'', ''Fy''')), [name ': a stream in the former order is refused with what changed']);
end

%% Channel matrices: every column as alone, streams per column
[b, a] = butter(4, 0.2);
[sos8, k8] = butter_sos(8, 0.002);
[sos10, k10] = butter_sos(10, [0.1 0.2]);
designs = {'butter(8, 0.002) as sections', miir_from_sos(sos8, k8), sos8, k8;
           'butter(10, [0.1 0.2]) as sections', miir_from_sos(sos10, k10), sos10, k10;
           'one structure, butter(4, 0.2)', miir_from_tf(b, a), [], []};
rand('seed', 3);
C = 5;
X = randn(4000, C) .* (1:C);
for d = 1:size(designs, 1)
  [label, F, sos, k] = designs{d, :};
  K = numel(F);
  [Y, G] = miir_sosfilt(F, X);
  same = true;
  for c = 1:C
    [yc, Gc] = miir_sosfilt(F, X(:, c));
    same = same && zt('same', Y(:, c), yc) && isequal(G(c, :), Gc);
  end
  zt('check', isequal(size(Y), size(X)) && isequal(size(G), [C K]) && same, ...
     [label ': each column and each row of F as the single-channel call, bit for bit']);
  % Random blocks (of 0 to 300 samples, dim 1 for the short ones) give one call's bits.
  Gs = F; joined = zeros(0, C); at = 0;
  while at < size(X, 1)
    m = min(size(X, 1) - at, floor(rand() * 301));
    [yb, Gs] = miir_sosfilt(Gs, X(at + 1:at + m, :), 1);
    joined = [joined; yb]; at = at + m;
  end
  zt('check', zt('same', joined, Y) && isequal(Gs, G), [label ': random blocks of every column give one call''s bits']);
  % Channels in rows with dim 2: the same bits, transposed.
  [Yr, Gr] = miir_sosfilt(F, X.', 2);
  zt('check', zt('same', Yr, Y.') && isequal(Gr, G), [label ': dim 2 filters the rows']);
  % Against Octave: filter() on the matrix, octave-signal's sosfilt on the matrix.
  if isempty(sos)
    ref = filter(b, a, X);
    [~, zf] = filter(b, a, X);
    zt('check', max(abs(miir_zi(G) - zf)(:)) < 1e-12 * max(abs(zf(:))), [label ': miir_zi of the channels is filter''s zf']);
  else
    ref = k * sosfilt(sos, X);          % octave-signal: every column
  end
  zt('check', max(abs(Y(:) - ref(:))) < 1e-10 * max(abs(ref(:))), ...
     sprintf('%s: against filter() or sosfilt on the matrix: %g', label, max(abs(Y(:) - ref(:))) / max(abs(ref(:)))));
  % Zero phase: each column as alone; against filter() passes with the forward states.
  [Z, GZ] = miir_sosfiltfilt(F, X);
  same = true;
  for c = 1:C
    [zc, Gc] = miir_sosfiltfilt(F, X(:, c));
    same = same && zt('same', Z(:, c), zc) && isequal(GZ(c, :), Gc);
  end
  zt('check', same && isequal(size(GZ), [C K]), [label ': zero phase, each column as alone, bit for bit']);
  [Zr, GZr] = miir_sosfiltfilt(F, X.', 2);
  zt('check', zt('same', Zr, Z.') && isequal(GZr, GZ), [label ': zero phase, dim 2']);
end
% A C x K structure continues each channel; a 1 x K starts every channel alike.
F = miir_from_sos(sos10, k10);
[~, G] = miir_sosfilt(F, X(1:100, :));
[Y2, ~] = miir_sosfilt(G, X(101:end, :));
[Yall, ~] = miir_sosfilt(F, X);
zt('check', zt('same', Y2, Yall(101:end, :)), 'a C x K F continues every channel''s stream');
[Yrep, ~] = miir_sosfilt(repmat(F, C, 1), X);
zt('check', zt('same', Yrep, Yall), 'a 1 x K F is the same start for every channel');
zt('check', isequal(size(miir_zi(G)), [2 numel(F) C]), 'miir_zi of C x K sections is (ntaps-1) x K x C');

%% Refusals of the filter functions' arguments
F = miir_from_sos(sos10, k10);
[~, G] = miir_sosfilt(F, X(1:10, :));
Gbad = G; Gbad(3, 2).ntaps = 50;
[~, G1] = miir_sosfilt(miir_from_tf(b, a), X);   % 5 x 1: one structure per channel
xs = sparse(x);
refusals = {
  @() miir_sosfilt(F, xs),                 'zumka:miir_sosfilt:badX',             'x is sparse; pass full(x)', 'sparse x';
  @() miir_sosfiltfilt(F, xs),             'zumka:miir_sosfiltfilt:badX',         'x is sparse',          'sparse x, zero phase';
  @() miir_sosfilt(F, X(1:3, :)),          'zumka:miir_sosfilt:channelsInRows',   'x is 3 x 5: more columns than rows', 'short block without dim';
  @() miir_sosfilt(F, randn(8, 1e5)),      'zumka:miir_sosfilt:channelsInRows',   'transpose it',         '8 x 1e5';
  @() miir_sosfiltfilt(F, randn(8, 1e5)),  'zumka:miir_sosfiltfilt:channelsInRows', 'miir_sosfiltfilt(F, x, 2) filters each row', '8 x 1e5, zero phase';
  @() miir_sosfilt(F, zeros(0, 3)),        'zumka:miir_sosfilt:channelsInRows',   'x is 0 x 3',           'empty block of 3 channels without dim';
  @() miir_sosfilt(x, F),                  'zumka:miir_sosfilt:argumentOrder',    'the filter structure comes first', 'x before F';
  @() miir_sosfiltfilt(x, F),              'zumka:miir_sosfiltfilt:argumentOrder', 'miir_sosfiltfilt(F, x)', 'x before F, zero phase';
  @() miir_sosfilt(x, x),                  'zumka:miir_sosfilt:outputOrder',      'returns y first',      'a numeric F';
  @() miir_sosfilt(sos10, x),              'zumka:miir_sosfilt:badFilter',        'miir_from_sos(sos, g)', 'a K x 6 sos matrix as F';
  @() miir_sosfilt(G, X(:, 1:4)),          'zumka:miir_sosfilt:channelMismatch',  'the sections of 5 channels', 'F of 5 channels, x of 4';
  @() miir_sosfilt(G, x),                  'zumka:miir_sosfilt:channelMismatch',  'but x has 1',          'F of 5 channels, one vector';
  @() miir_sosfilt(F.', x),                'zumka:miir_sosfilt:channelMismatch',  'pass F.''',             'a column of sections for one channel';
  @() miir_sosfilt(G1, X(end, :)),         'zumka:miir_sosfilt:channelMismatch',  'but x has 1',          'one sample of 5 channels without dim';
  @() miir_sosfilt(F, x, 3),               'zumka:miir_sosfilt:badDim',           'dim must be 1',        'dim 3';
  @() miir_sosfilt(F, x, [1 2]),           'zumka:miir_sosfilt:badDim',           'dim must be 1',        'two dims';
  @() miir_sosfilt(F, x, 'Order', 'F y'),  'zumka:miir_sosfilt:badOrder',         '''Fy''',               'bad Order';
  @() miir_sosfiltfilt(F, x, 1, 'Ordr', 'Fy'), 'zumka:miir_sosfiltfilt:badOption', 'unknown option ''Ordr''', 'misspelt option';
  @() miir_sosfilt(F, x, 'Order'),         'zumka:miir_sosfilt:badOption',        'pairs',                'odd option list';
  @() miir_sosfilt(Gbad, X),               'zumka:miir_sosfilt:badSection',       'channel 3, section 2 of F (F(3, 2))', 'bad section of a channel';
  @() miir_sosfilt(F, X * 1i),             'zumka:miir_sosfilt:badX',             'or a matrix with one channel per column', 'complex x';
};
for r = 1:size(refusals, 1)
  zt('error_id', refusals{r, 1}, refusals{r, 2}, refusals{r, 3}, ['refused: ' refusals{r, 4}], 1);
end
[msg, ~] = zt('raised', @() miir_sosfilt(F, xs));
zt('check', isempty(strfind(msg, 'section')) && isempty(strfind(msg, 'datain')), 'sparse x: the data is blamed, not F');
[Y, G] = miir_sosfilt(F, X(1:3, :), 1);
zt('check', isequal(size(Y), [3 C]) && isequal(size(G), [C numel(F)]), 'dim 1 takes a short block of many channels');
[Y, G] = miir_sosfilt(G1, X(end, :), 1);
zt('check', isequal(size(Y), [1 C]) && isequal(size(G), [C 1]), 'dim 1 takes one sample of many channels');
[Y, G] = miir_sosfilt(F, zeros(7, 0), 1);
zt('check', isequal(size(Y), [7 0]) && isequal(G, F), 'no channel: F comes back as it is');
[y, G] = miir_sosfilt(F, x.', 2);
zt('check', isequal(size(y), [1 numel(x)]) && zt('same', y, miir_sosfilt(F, x).'), 'dim 2 on a row: y a row of the same bits');

%% Unstable filters: a warning under an identifier, none for stable ones
function id = warning_of(fn)
  lastwarn('', '');
  evalc('fn();');
  [~, id] = lastwarn();
end
[b8, a8] = butter(8, 0.002);
[b4, a4] = butter(4, 0.2);
[sos8, k8] = butter_sos(8, 0.002);
[sos10, k10] = butter_sos(10, [0.1 0.2]);
swapped = sos8(:, [4:6 1:3]);
warnings = {
  @() miir_from_tf(b8, a8),            'zumka:miir_from_tf:unstable',  'butter(8, 0.002) as (b, a)';
  @() miir_from_tf(a8, b8),            'zumka:miir_from_tf:unstable',  'butter(8, 0.002), b and a swapped';
  @() miir_from_tf(a4, b4),            'zumka:miir_from_tf:unstable',  'butter(4, 0.2), b and a swapped';
  @() miir_from_tf(1, [1 -1]),         'zumka:miir_from_tf:unstable',  'an integrator: a pole on the circle';
  @() miir_from_tf(1, [1 0 1]),        'zumka:miir_from_tf:unstable',  'poles at +-i';
  @() miir_from_tf(1, [2 -2.2]),       'zumka:miir_from_tf:unstable',  'an unnormalised a with a pole at 1.1';
  @() miir_from_tf(b4, a4),            '',                             'butter(4, 0.2)';
  @() miir_from_tf([1 1], 1),          '',                             'FIR';
  @() miir_from_tf(1, [1 -0.999999]),  '',                             'a pole close to 1 inside';
  @() miir_from_sos(sos8, k8),         '',                             'butter(8, 0.002) as sections';
  @() miir_from_sos(sos10, k10),       '',                             'butter(10, [0.1 0.2]) as sections';
  @() miir_from_sos(swapped),          'zumka:miir_from_sos:unstable', 'sections with b and a swapped';
  @() miir_from_sos([1 0 0 1 -2 1.01; 1 0 0 2 0 0.5]), 'zumka:miir_from_sos:unstable', 'a row with poles at 1 +- 0.1i';
  @() miir_from_sos([1 0 0 2 0 -2.2]), 'zumka:miir_from_sos:unstable', 'an unnormalised row with a pole beyond 1';
};
for r = 1:size(warnings, 1)
  id = warning_of(warnings{r, 1});
  zt('check', strcmp(id, warnings{r, 2}), sprintf('warning [%s] for %s (got [%s])', warnings{r, 2}, warnings{r, 3}, id));
end
[msg, ~] = deal(evalc('miir_from_sos([1 0 0 1 0 0.25; 1 0 0 1 -2 1.01; 1 0 0 1 0 1]);'));
zt('check', ~isempty(strfind(msg, 'rows 2, 3 of sos')), 'the warning names the rows');
msg = evalc('miir_from_tf(b8, a8);');
zt('check', ~isempty(strfind(msg, 'miir_from_sos')), 'the warning of (b, a) points to sections');
warning('off', 'zumka:miir_from_tf:unstable');
id = warning_of(@() miir_from_tf(1, [1 -1]));
warning('on', 'zumka:miir_from_tf:unstable');
zt('check', isempty(id), 'the warning can be silenced by its identifier');

zt('end');

function y = padded_filtfilt(b, a, x, m)
  % filtfilt's rule written out with m samples of odd reflection: steady
  % state initial conditions of filter() (transposed direct form II)
  % scaled by the first sample of each pass.
  n = max(numel(b), numel(a));
  b = [b(:).' zeros(1, n - numel(b))] / a(1);
  a = [a(:).' zeros(1, n - numel(a))] / a(1);
  K = sum(b) / sum(a);
  si = fliplr(cumsum(fliplr(b - K * a)));   % the state after a constant 1 forever
  si = si(2:end).';
  y = zeros(size(x));
  for c = 1:size(x, 2)
    v = [2 * x(1, c) - x(m+1:-1:2, c); x(:, c); 2 * x(end, c) - x(end-1:-1:end-m, c)];
    v = filter(b, a, v, si * v(1));
    v = flipud(filter(b, a, flipud(v), si * v(end)));
    y(:, c) = v(m+1:m+size(x, 1));
  end
end
