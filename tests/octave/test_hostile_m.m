% Hostile calls of the M functions: long window names, mutated filter
% structures, planner inputs at the ends of the double range.  Every
% refusal carries the called function's identifier; the long ones are
% refused without an edit distance over the whole name.  Timings are not
% asserted (the benchmarks measure them).
zt('begin', 'hostile M calls');

% The plug-in's closest-name list for a name outside the catalogue, from the
% warning zumka_specwin gives for it.
function close = plugin_closest(name)
  text = evalc('w = zumka_specwin(name, 2);');   % the warning is in the console text
  close = regexp(text, 'warning: zumka_specwin: [^\n]*; the closest names? (?:is|are) ([^\n]*)', 'tokens', 'once');
  close = close{1};
end

%% Window names: the closest names as the plug-in finds them, long names quickly
names = {'hann', 'hanning', 'kaiser', 'hft', 'HFT9', 'Blackman', 'rect', 'nuttall', 'flat', 'sft', ...
         'h', 'Welchh', 'bartlet', 'Nuttal4c', 'hft248', 'sft3', 'blackmanharris', 'Hanning window', ...
         'FlatTop', 'KAISER', 'Rectangle', 'xyz', 'hft116', ...
         'Hanning window, periodic, the one of the textbooks, fifty', ...  % 56 characters
         [repmat('ab', 1, 29) 'cd']};                                    % 60 characters, the last compared
rand('seed', 11);
alphabet = ['a':'z', 'A':'Z', '0':'9', '_-'];
for k = 1:20
  names{end + 1} = alphabet(randi(numel(alphabet), 1, randi(60)));
end
ok = true;
for k = 1:numel(names)
  msg = zt('raised', @() zumka_check_window(names{k}, 'zumka_lpsd'));
  want = plugin_closest(names{k});
  got = regexprep(msg, '^.*; the closest names? (is|are) (.*) \(zumka_specwin\(\) lists.*$', '$2');
  if ~strcmp(got, want)
    printf('   %s: M %s, plug-in %s\n', names{k}, got, want);
    ok = false;
  end
end
zt('check', ok, sprintf('the closest names of %d names up to 60 characters are the plug-in''s', numel(names)));

long = {61, 1000, 20000, 1e6};
for k = 1:numel(long)
  name = repmat('a', 1, long{k});
  msg = zt('raised', @() zumka_check_window(name));
  want = sprintf(['zumka_check_window: unknown window ''%s...''; a name of %d characters is far longer ' ...
                  'than any window name (zumka_specwin() lists the catalogue; ''Kaiser'' and ''Flattop'' ' ...
                  'design a window for a sidelobe level)'], repmat('a', 1, 60), long{k});
  zt('check', strcmp(msg, want), sprintf('a name of %d characters: no closest names (%s)', long{k}, msg(1:min(end, 80))));
end

%% Filter structures: every field the plug-ins could not read is named
F3 = miir_from_tf([0.2 0.3 0.1], [1 -0.4 0.1]);
F5 = miir_from_tf([0.2 0.3 0.1 0.05 0.01], [1 -0.4 0.1 0.02 0.01]);
mutations = {
  'ntaps', {3},         'F.ntaps must be a real number from 1 to 40'
  'ntaps', [],          'F.ntaps must be'
  'ntaps', 0,           'F.ntaps must be'
  'ntaps', 41,          'F.ntaps must be'
  'ntaps', NaN,         'F.ntaps must be'
  'ntaps', 'abc',       'F.ntaps must be'
  'ntaps', 1i,          'F.ntaps must be'
  'a',     {0.2, 0.3},  'F.a must be a real numeric array of 1 to ntaps coefficients'
  'a',     [],          'F.a must be'
  'a',     ones(1, 4),  'F.a must be a real numeric array of 1 to ntaps coefficients (ntaps = 3, numel(a) = 4)'
  'b',     {1, 2, 3},   'F.b must be a real numeric array of at least ntaps values'
  'b',     [1 2],       'F.b must be'
  'gain',  {1},         'F.gain must be a real number'
  'gain',  [],          'F.gain must be'
  'gain',  struct(),    'F.gain must be'
  'histin', {0, 0},     'F.histin must be a real numeric array of at least numel(a)-1 values'
  'histin', 0,          'F.histin must be'
  'histout', {0, 0},    'F.histout must be a real numeric array of at least ntaps-1 values'
  'histout', @sin,      'F.histout must be'
};
for r = 1:size(mutations, 1)
  [field, value, text] = mutations{r, :};
  G = F3;
  G.(field) = value;
  zt('error_id', @() miir_zi(G), 'zumka:miir_zi:badFilter', ['miir_zi: ' text], ...
     sprintf('miir_zi: %s of class %s refused, naming it', field, class(value)));
  % In a row of sections and in the sections of channels the element is named.
  zt('error_id', @() miir_zi([F5, G]), 'zumka:miir_zi:badFilter', strrep(text, 'F.', 'F(2).'), ...
     sprintf('miir_zi: %s of section 2 named', field));
  zt('error_id', @() miir_zi([F5, F3; F3, G]), 'zumka:miir_zi:badFilter', strrep(text, 'F.', 'F(2, 2).'), ...
     sprintf('miir_zi: %s of channel 2, section 2 named', field));
  % The filters refuse the same structure under their own names.
  zt('error_id', @() miir_sosfilt([F5, G], ones(4, 1)), 'zumka:miir_sosfilt:badSection', 'section 2 of F', ...
     sprintf('miir_sosfilt: %s of class %s refused', field, class(value)));
end
% Values the plug-ins read are read alike: the first of ntaps and gain,
% any numeric class, sparse.
[~, F] = miir_sosfilt(F3, sin(1:20)');
G = F; G.ntaps = [3 7]; G.gain = sparse([1 5]); G.b = single(G.b); G.histout = int8(round(10 * G.histout));
R = F; R.b = double(single(R.b)); R.histout = double(int8(round(10 * R.histout)));
zt('check', isequal(miir_zi(G), miir_zi(R)) && ~issparse(miir_zi(G)), 'miir_zi: first values, other classes and sparse read as the plug-ins read them');

%% Cascades of sections of different lengths: zi in filter()'s terms
x = sin(0.3 * (1:400)') + 0.1 * cos(1.7 * (1:400)');
X = [x, flipud(x)];
F1 = struct('name', 'g', 'fs', 1, 'ntaps', 1, 'a', 2, 'b', 1, 'gain', 1, 'histin', zeros(1, 0), 'histout', zeros(1, 0));
for cascade = {{F3, F5}, {F5, F3}, {F3, F1, F5}, {F1}}
  S = [cascade{1}{:}];
  K = numel(S);
  ntaps = [S.ntaps];
  label = mat2str(ntaps);
  [y1, G] = miir_sosfilt(S, X(1:150, :));
  zi = miir_zi(G);
  if K == 1
    zi = reshape(zi, size(zi, 1), 1, 2);    % (ntaps-1) x C for one section
  end
  y = miir_sosfilt(S, X);
  ok = isequal(size(zi), [max(ntaps) - 1, K, 2]);
  for c = 1:2
    % filter() of each section, its coefficients padded to the longest and
    % started from zi(:, k, c), continues the cascade; so does the
    % section's own length with zi(1:ntaps-1, k, c).
    yp = X(151:end, c);
    yo = yp;
    for k = 1:K
      n = max(ntaps);
      b = [S(k).gain * S(k).a, zeros(1, n - numel(S(k).a))];
      a = [S(k).b, zeros(1, n - numel(S(k).b))];
      if n > 1
        yp = filter(b, a, yp, zi(:, k, c));
      else
        yp = filter(b, a, yp);
      end
      ok = ok && all(zi(ntaps(k):end, k, c) == 0);
      if ntaps(k) > 1
        yo = filter(S(k).gain * S(k).a, S(k).b, yo, zi(1:ntaps(k) - 1, k, c));
      else
        yo = filter(S(k).gain * S(k).a, S(k).b, yo);
      end
    end
    ok = ok && max(abs(yp - y(151:end, c))) < 1e-12 && max(abs(yo - y(151:end, c))) < 1e-12;
  end
  zt('check', ok, sprintf('miir_zi of sections of %s taps, two channels: filter() continues the stream', label));
end
[~, G] = miir_sosfilt([F3, F5], x(1:100));
zt('check', isequal(size(miir_zi(G)), [4 2]) && miir_zi(G)(3, 1) == 0, 'miir_zi of a row of 3- and 5-tap sections is 4 x 2');
[~, G] = miir_sosfilt(F3, X(1:100, :));
zt('check', isequal(size(miir_zi(G)), [2 2]), 'miir_zi of one section for two channels is (ntaps-1) x C');

%% The planner: no overflow, frequencies exactly proportional to fs
plans = {{100000, 1000, 200}, {1000, 10}, {5, 1, 4}, {1e6, 48000, 300, 50, 2, 50}, {2999, 1, 10, 2, 2}, ...
         {1e7, 3.3, 1000, 1000, 10}};
ok = true;
for p = 1:numel(plans)
  a = plans{p};
  [f, r, m, L] = zumka_lpsd_plan(a{:});
  for k = [-1000 -800 -300 -257 -100 100 257 300 800 1000]
    b = a;
    b{2} = a{2} * 2^fix(k / 2) * 2^(k - fix(k / 2));
    if ~isfinite(b{2}) || b{2} < realmin
      continue;
    end
    [f2, r2, m2, L2] = zumka_lpsd_plan(b{:});
    scale = @(v) v * 2^fix(k / 2) * 2^(k - fix(k / 2));
    same = zt('same', scale(f), f2) && zt('same', scale(r), r2) && zt('same', m, m2) && zt('same', L, L2);
    if ~same
      printf('   plan %s with fs * 2^%d differs\n', mat2str([a{:}]), k);
    end
    ok = ok && same;
  end
end
zt('check', ok, 'plans for fs * 2^k: f and r scaled exactly, m and L the same, out to the ends of the range');
[f, r, m, L] = zumka_lpsd_plan(1000, 1e308);
[f0, r0, m0, L0] = zumka_lpsd_plan(1000, 1e308 / 2^1000);
zt('check', all(isfinite([f; r; m; L])) && abs(f(end) / 5e307 - 1) < 1e-12 && isequal(L, L0) && isequal(m, m0) && ...
   isequal(r, 1e308 ./ L), 'zumka_lpsd_plan(1000, 1e308): finite, L and m of any other fs');
[~, ~, ~, La] = zumka_lpsd_plan(1e5, 1e200, 200);
[~, ~, ~, Lb] = zumka_lpsd_plan(1e5, 1000, 200);
zt('check', isequal(La, Lb), 'the segment lengths of fs = 1e200 are those of fs = 1000');

%% Refusals: one table of hostile calls, each with its identifier
long = repmat('a', 1, 20000);
x = randn(1000, 1);
S = miir_from_sos([0.2 0.3 0 1 -0.4 0; 1 0.5 0.25 1 -0.2 0.1]);
refusals = {
  % the planner
  @() zumka_lpsd_plan(1000, 10, 1e12),       'zumka:lpsd_plan:badJdes',   'Jdes must be at most nx = 1000 (one frequency per sample of the record; Jdes = 1000000000000 was given)'
  @() zumka_lpsd_plan(1000, 10, 1001),       'zumka:lpsd_plan:badJdes',   'Jdes must be at most nx = 1000'
  @() zumka_lpsd_plan(2^53, 10, 2^50),       'zumka:lpsd_plan:tooLarge',  'zumka_lpsd_plan: a plan of Jdes = 1125899906842624 frequencies needs about'
  @() zumka_lpsd_plan(1e300, 10),            'zumka:lpsd_plan:badNx',     'nx = 1e+300 is more than 2^53'
  @() zumka_lpsd_plan(2^53 + 2, 10),         'zumka:lpsd_plan:badNx',     'more than 2^53'
  @() zumka_lpsd_plan(1000, realmin),        'zumka:lpsd_plan:badFs',     'fs = 2.22507e-308 is too small'
  @() zumka_lpsd_plan(1000, 5e-324),         'zumka:lpsd_plan:badFs',     'is too small'
  @() zumka_lpsd_plan(1000, NaN),            'zumka:lpsd_plan:badFs',     'fs must be a real finite scalar'
  @() zumka_lpsd_plan(1000, Inf),            'zumka:lpsd_plan:badFs',     'fs must be a real finite scalar'
  @() zumka_lpsd_plan(1000, -1),             'zumka:lpsd_plan:badFs',     'fs must be positive'
  @() zumka_lpsd_plan(1000, 1i),             'zumka:lpsd_plan:badFs',     'fs must be a real finite scalar'
  @() zumka_lpsd_plan(NaN, 10),              'zumka:lpsd_plan:badNx',     'nx must be a real finite scalar'
  @() zumka_lpsd_plan(1000.5, 10),           'zumka:lpsd_plan:badNx',     'nx must be a positive integer'
  @() zumka_lpsd_plan(-1000, 10),            'zumka:lpsd_plan:badNx',     'nx must be a positive integer'
  @() zumka_lpsd_plan({1000}, 10),           'zumka:lpsd_plan:badNx',     'nx must be a real finite scalar'
  @() zumka_lpsd_plan([1000 2000], 10),      'zumka:lpsd_plan:badNx',     'nx must be a real finite scalar'
  @() zumka_lpsd_plan(1000, 10, Inf),        'zumka:lpsd_plan:badJdes',   'Jdes must be a real finite scalar'
  @() zumka_lpsd_plan(1000, 10, {100}),      'zumka:lpsd_plan:badJdes',   'Jdes must be a real finite scalar'
  @() zumka_lpsd_plan(1000, 10, 10.5),       'zumka:lpsd_plan:badJdes',   'Jdes must be an integer of at least 2'
  @() zumka_lpsd_plan(1000, 10, 10, 1e300, 600), 'zumka:lpsd_plan:shortRecord', 'nx must exceed 2*Kmin'
  @() zumka_lpsd_plan(1000, 10, 10, 10, realmax), 'zumka:lpsd_plan:badKdes', 'Kdes must be at least Kmin'
  @() zumka_lpsd_plan(1000, 10, 10, NaN),    'zumka:lpsd_plan:badKdes',   'Kdes must be a real finite scalar'
  @() zumka_lpsd_plan(1000, 10, 10, 10, -Inf), 'zumka:lpsd_plan:badKmin', 'Kmin must be a real finite scalar'
  @() zumka_lpsd_plan(1000, 10, 10, 10, 0),  'zumka:lpsd_plan:badKmin',   'Kmin must be at least 1'
  @() zumka_lpsd_plan(1000, 10, 10, 10, 2, 100), 'zumka:lpsd_plan:badOverlap', 'overlap must be a percentage'
  @() zumka_lpsd_plan(1000, 10, 10, 10, 2, {50}), 'zumka:lpsd_plan:badOverlap', 'overlap must be a real finite scalar'
  @() zumka_lpsd_plan(1000, 10, 10, 10, 2, 50, 1), 'zumka:lpsd_plan:usage', 'usage'
  % through the spectrum functions: their own message for Jdes
  @() zumka_lpsd(x, 10, 'Hanning', 1e12),    'zumka:lpsd:badJdes',        'zumka_lpsd: Jdes = 1e+12 is more than x of 1000 samples can resolve (at most 1000 frequencies, one per sample)'
  @() zumka_lcsd(x, x, 10, 'Hanning', 1001), 'zumka:lcsd:badJdes',        'zumka_lcsd: Jdes = 1001 is more than x of 1000 samples can resolve'
  @() zumka_lpsd(x, 10, 'Hanning', {10}),    'zumka:lpsd:badOrder',       'the window comes first'
  @() zumka_lpsd(x, 10, 'Hanning', NaN),     'zumka:lpsd:badJdes',        'zumka_lpsd: Jdes must be a real finite scalar'
  @() zumka_lpsd(x, realmin),                'zumka:lpsd:badFs',          'zumka_lpsd: fs = 2.22507e-308 is too small'
  % window names far longer than every window name
  @() zumka_check_window(long),              'zumka:check_window:unknownWindow', 'a name of 20000 characters is far longer than any window name'
  @() zumka_check_window(repmat('a', [1 2 3])), 'zumka:check_window:windowName', 'a window name must be a character row'
  @() zumka_check_window('Hanning', 3),      'zumka:check_window:badCaller', 'caller must be a function name'
  @() zumka_check_window('Hanning', 'a', 1), 'zumka:check_window:usage',  'usage name = zumka_check_window(name, caller)'
  @() zumka_check_window(),                  'zumka:check_window:usage',  'usage'
  @() zumka_lpsd(x, 10, long),               'zumka:lpsd:unknownWindow',  'zumka_lpsd: unknown window'
  @() zumka_lpsd(x, 10, {long, 100}),        'zumka:lpsd:unknownWindow',  'far longer than any window name'
  @() zumka_lpsd(x, 10, struct('name', long)), 'zumka:lpsd:badWindow',   'its fields are not those of zumka_specwin'
  @() zumka_lpsd(x, 10, long, 'Threads', 1), 'zumka:lpsd:unknownWindow',  'far longer than any window name'
  @() zumka_lcsd(x, x, 10, long),            'zumka:lcsd:unknownWindow',  'far longer than any window name'
  @() zumka_ltfe(x, x, 10, long),            'zumka:ltfe:unknownWindow',  'far longer than any window name'
  @() zumka_lcohere(x, x, 10, long),         'zumka:lcohere:unknownWindow', 'far longer than any window name'
  @() zumka_lpsd(x, 10, 'Hanning', 100, 'Detrend', long), 'zumka:lpsd:badDetrend', '''Detrend'''
  @() zumka_lpsd(x, 10, 'Hanning', 100, long, 1), 'zumka:lpsd:badOption', 'unknown option'
  % the filter helpers
  @() miir_zi(S, S),                         'zumka:miir_zi:usage',       'usage zi = miir_zi(F)'
  @() miir_zi({S}),                          'zumka:miir_zi:badFilter',   'F must be a filter structure'
  @() miir_zi(S([])),                        'zumka:miir_zi:badFilter',   'F must be a filter structure'
  @() miir_zi(repmat(S, [1 1 2])),           'zumka:miir_zi:badFilter',   'F must be a filter structure'
  @() miir_from_tf({1}, 1),                  'zumka:miir_from_tf:badB',   'b must be'
  @() miir_from_tf(1, 1, 'zi', {1}),         'zumka:miir_from_tf:badZi',  'zi must be'
  @() miir_from_tf(1, 1, long, 1),           'zumka:miir_from_tf:badOption', 'unknown option'
  @() miir_from_tf(1, 1, 'name', long),      'zumka:miir_from_tf:badName', '''name'''
  @() miir_from_tf(1, 1, 'fs', {1}),         'zumka:miir_from_tf:badFs',  '''fs'''
  @() miir_from_tf(ones(1, 1e6), 1),         'zumka:miir_from_tf:tooManyTaps', '1000000 taps'
  @() miir_from_sos({1}),                    'zumka:miir_from_sos:badSos', 'sos must be'
  @() miir_from_sos([1 0 0 1 0 0], {1}),     'zumka:miir_from_sos:badG',  'g must be'
  @() miir_from_sos([1 0 0 1 0 0], 1, 'fs', 1e10), 'zumka:miir_from_sos:badFs', '''fs'''
  @() miir_sosfilt(S, {1}),                  'zumka:miir_sosfilt:badX',   'x must be'
  @() miir_sosfilt(S, sparse(x)),            'zumka:miir_sosfilt:badX',   'x is sparse'
  @() miir_sosfilt(S, x + 1i),               'zumka:miir_sosfilt:badX',   'x must be'
  @() miir_sosfilt(S, ones(2, 2, 2)),        'zumka:miir_sosfilt:badX',   'x must be'
  @() miir_sosfilt(S, x, {1}),               'zumka:miir_sosfilt:badDim', 'dim must be'
  @() miir_sosfilt(S, x, 'Order', {1}),      'zumka:miir_sosfilt:badOrder', '''Order'''
  @() miir_sosfilt(S, x, long, 1),           'zumka:miir_sosfilt:badOption', 'unknown option'
  @() miir_sosfilt({S}, x),                  'zumka:miir_sosfilt:badFilter', 'F must be'
  @() miir_sosfilt(rmfield(S, 'name'), x),   'zumka:miir_sosfilt:badFilter', 'in this order'
  @() miir_sosfiltfilt(S, {x}),              'zumka:miir_sosfiltfilt:badX', 'x must be'
  @() miir_sosfiltfilt(S, sparse(x)),        'zumka:miir_sosfiltfilt:badX', 'x is sparse'
};
for r = 1:size(refusals, 1)
  zt('error_id', refusals{r, 1}, refusals{r, 2}, refusals{r, 3}, sprintf('refused: %s', func2str(refusals{r, 1})), 1);
end

%% Sparse and other numeric classes become full doubles in the structures
G = miir_from_tf(sparse([0.2 0.3 0.1]), sparse([1 -0.4 0.1]), 'fs', sparse(8), 'zi', sparse([0.1 0.2]));
H = miir_from_sos(sparse([0.2 0.3 0 1 -0.4 0]), sparse(2), 'fs', int16(8));
full_doubles = @(F) all(cellfun(@(v) ischar(v) || (isa(v, 'double') && ~issparse(v)), struct2cell(F(:))));
zt('check', full_doubles(G) && full_doubles(H), 'miir_from_tf and miir_from_sos: sparse and integer inputs give full doubles');
y = miir_sosfilt(H, x);
zt('check', isequal(y, miir_sosfilt(miir_from_sos([0.2 0.3 0 1 -0.4 0], 2), x)), 'sections made from sparse input filter as from full');

% Values the probe found let through to the cores, or blamed on an option
% nobody gave: sparse scalars are their values; a window structure's bad
% rov is named as the window's.
xs = sin(0.1 * (1:4000)') + 0.01 * cos((1:4000)' .^ 2);
want = zt('quiet', @() zumka_lpsd(xs, 100, 'Threads', 2, 'Overlap', 50, 'Progress', false));
got = zt('quiet', @() zumka_lpsd(xs, 100, 'Threads', sparse(2), 'Overlap', sparse(50), ...
                                 'Confidence', sparse(0.9), 'Progress', false));
zt('check', isequal(got, want), 'zumka_lpsd: sparse option values taken as their values');
got = zt('quiet', @() zumka_lcsd(xs, 2 * xs, 100, 'Overlap', sparse(50), 'Progress', false));
zt('check', all(isfinite(got)), 'zumka_lcsd: a sparse overlap taken as its value');
w = zt('quiet', @zumka_specwin, 'Hanning', 8);
for rov = {150, -1, NaN, 1i}
  w.rov = rov{1};
  zt('error_id', @() zumka_lpsd(xs, 100, w, 'Progress', false), 'zumka:lpsd:badWindow', ...
     'window structure''s rov', sprintf('zumka_lpsd: a window rov of %s named as the window''s', ...
                                        num2str(rov{1})));
end
w.rov = 150;
got = zt('quiet', @() zumka_lpsd(xs, 100, w, 'Overlap', 50, 'Progress', false));
zt('check', isequal(got, want), 'zumka_lpsd: a given Overlap needs no rov');

zt('end');
