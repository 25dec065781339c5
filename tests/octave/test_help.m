% Help for every plug-in and toolbox function.  The documentation M-file of
% each plug-in lies beside it (build/octave/): help prints its text while a
% call still runs the plug-in.
zt('begin', 'help');

plugins = {
  'zumka_specwin',   {'types = zumka_specwin()', 'win   = zumka_specwin(''Kaiser'', nfft, psll)', 'zumka:specwin:unknownName', 'flatness'}, ...
                     @() size(zumka_specwin()), [31 11];
  'zumka_lpsd_core', {'[P, Pxx, enbw] = zumka_lpsd_core(x, fs, f, r, m, L, win)', 'enbw', 'Nyquist'}, ...
                     @() size(evalc_core()), [3 1];
  'zumka_lcsd_core', {'[S, Sxx, enbw] = zumka_lcsd_core(X, fs, f, r, m, L, win)', 'conj(X_a)', 'nthreads'}, ...
                     @() size(evalc_lcsd()), [3 2 2];
  'miir_filter',     {'[filter, dataout] = miir_filter(filter, datain, ndata)', 'NUMERATOR', 'miir_from_tf'}, ...
                     @() size(evalc_filter(@miir_filter)), [4 1];
  'miir_filtfilt',   {'[filter, dataout] = miir_filtfilt(filter, datain, ndata)', 'State rule', 'filtfilt'}, ...
                     @() size(evalc_filter(@miir_filtfilt)), [4 1];
};

function P = evalc_core()
  P = [];
  evalc('[P, ~, ~] = zumka_lpsd_core(randn(64, 1), 1, 1:3, 1:3, [1 2 3], [8 8 8], zumka_specwin(''Hanning'', 4));');
end
function S = evalc_lcsd()
  S = [];
  evalc('[S, ~, ~] = zumka_lcsd_core(randn(64, 2), 1, 1:3, 1:3, [1 2 3], [8 8 8], zumka_specwin(''Hanning'', 4));');
end
function y = evalc_filter(fn)
  F = miir_from_tf([1 1], [1 -0.5]);
  y = [];
  evalc('[F, y] = fn(F, [1 2 3 4], 4);');
end

for p = 1:size(plugins, 1)
  [name, phrases, call, want] = plugins{p, :};
  text = evalc(sprintf('help %s', name));
  ok = ~isempty(strfind(text, 'See also')) && ~isempty(strfind(text, 'Example'));
  for q = 1:numel(phrases)
    ok = ok && ~isempty(strfind(text, phrases{q}));
  end
  zt('check', ok && isempty(strfind(text, 'not documented')), [name ': help shows the call forms, an example and See also']);
  [~, ~, ext] = fileparts(which(name));
  zt('check', strcmp(ext, '.mex'), [name ': the plug-in is what runs (' which(name) ')']);
  zt('check', isequal(call(), want), [name ': a call runs the plug-in']);
  zt('check', exist(fullfile(fileparts(which(name)), [name '.m']), 'file') == 2, [name ': its M-file lies beside it']);
end

% Without its plug-in the documentation M-file says so.
d = tempname(); mkdir(d);
built = fileparts(which('miir_filter'));
copyfile(fullfile(built, 'miir_filter.m'), d);
rmpath(built); addpath(d);
[~, id] = zt('raised', @() miir_filter(1, 2, 3));
rmpath(d); addpath(built); rmdir(d, 's');
zt('check', strcmp(id, 'zumka:miir_filter:notBuilt'), 'a documentation M-file alone refuses to run');

% The toolbox functions: help with an example and See also (zumka_build
% is not part of the installed package, whose plug-ins are built already).
functions = {'zumka_lpsd', 'zumka_lcsd', 'zumka_ltfe', 'zumka_lcohere', 'zumka_lpsd_plan', ...
             'zumka_check_window', 'zumka_window', 'miir_from_tf', 'miir_zi', 'miir_from_sos', ...
             'miir_sosfilt', 'miir_sosfiltfilt'};
if exist('zumka_build', 'file') == 2
  functions{end + 1} = 'zumka_build';
end
for name = functions
  text = evalc(sprintf('help %s', name{1}));
  zt('check', ~isempty(strfind(text, 'Example')) || strcmp(name{1}, 'zumka_build'), [name{1} ': help has an example']);
  zt('check', ~isempty(strfind(lower(text), lower(name{1}))) && numel(text) > 400, [name{1} ': help text']);
end
% The call forms of the filter functions, and examples that use them.
forms = {
  'miir_sosfilt',     {'[y, F] = miir_sosfilt(F, x)', '[y, F] = miir_sosfilt(F, x, dim)', '''Order'', ''Fy''', ...
                       'channelsInRows', 'outputOrder', '[Y, G8] = miir_sosfilt(F, X);'};
  'miir_sosfiltfilt', {'[y, F] = miir_sosfiltfilt(F, x)', '[y, F] = miir_sosfiltfilt(F, x, dim)', '''Order'', ''Fy''', ...
                       'y = miir_sosfiltfilt(miir_from_sos(sos, k), x);'};
  'miir_from_tf',     {'zumka:miir_from_tf:unstable', 'butter(8, 0.002)'};
  'miir_from_sos',    {'zumka:miir_from_sos:unstable', '[y, F] = miir_sosfilt(F, randn(1e5, 1));'};
  'miir_zi',          {'(ntaps-1) x K x C', 'filter(b, a, X, zi)'};
};
for r = 1:size(forms, 1)
  text = evalc(sprintf('help %s', forms{r, 1}));
  missing = forms{r, 2}(cellfun(@(p) isempty(strfind(text, p)), forms{r, 2}));
  zt('check', isempty(missing) && isempty(strfind(text, '[F, y] = miir_sosfilt(F, x(')), ...
     sprintf('%s: help shows the call forms (missing: %s)', forms{r, 1}, strjoin(missing, ' | ')));
end

zt('end');
