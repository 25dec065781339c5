% Octave suite of the fallback where the plug-ins have no fast mode (run
% from the tree: it builds plug-ins with zumka_build): the
% plug-ins built by zumka_build without SLEEF (ZUMKA_WITH_SLEEF=0) into a
% temporary folder answer 0 to the query form, opts.fast gives the exact
% bits, and the M functions take the exact path: silently by default, with
% one warning zumka:<function>:noFastMode per session and function when
% 'Fast', true is given.  Needs toolbox/ on the path.  Prints "N passed,
% M failed" and exits with status 1 when a check fails.
1;
zt('begin', 'no fast mode');
dir_ = tempname();
setenv('ZUMKA_WITH_SLEEF', '0');
evalc('zumka_build(dir_, true);');
setenv('ZUMKA_WITH_SLEEF', '');
addpath(dir_);
zt('check', strcmp(fileparts(which('zumka_lpsd_core')), dir_), 'the plug-ins without SLEEF come first');
zt('check', zumka_lpsd_core('fast') == 0 && zumka_lcsd_core('fast') == 0, 'the query form answers 0');

randn('state', 3);
x = randn(20000, 1) + 1e3 * sin(2 * pi * 0.1234 * (0:19999)');
y = randn(20000, 1);
win = zt('quiet', @zumka_specwin, 'HFT248D', 16);
[f, r, m, L] = zumka_lpsd_plan(numel(x), 1000, 60, 100, 2);
[~, P0, ~] = zt('quiet', @zumka_lpsd_core, x, 1000, f, r, m, L, win, 2, struct('fast', false));
[~, P1, ~] = zt('quiet', @zumka_lpsd_core, x, 1000, f, r, m, L, win, 2, struct('fast', true));
zt('check', zt('same', P0, P1), 'opts.fast: the exact bits');

calls = { ...
  'lpsd', @(a) zumka_lpsd(x, 1000, 'HFT248D', 60, 'Progress', false, a{:})
  'lcsd', @(a) zumka_lcsd(x, y, 1000, 'HFT248D', 60, 'Progress', false, a{:})
  'ltfe', @(a) zumka_ltfe(x, y, 1000, 'HFT248D', 60, 'Progress', false, a{:})
  'lcohere', @(a) zumka_lcohere(x, y, 1000, 'HFT248D', 60, 'Progress', false, a{:})};
for c = 1:size(calls, 1)
  id = ['zumka:' calls{c, 1} ':noFastMode'];
  lastwarn('', '');
  exact = calls{c, 2}({'Fast', false});
  by_default = calls{c, 2}({});
  [~, wid] = lastwarn();
  zt('check', zt('same', exact, by_default) && isempty(wid), ...
     sprintf('%s: the default is the exact path, silently', calls{c, 1}));
  lastwarn('', '');
  asked = calls{c, 2}({'Fast', true});
  [msg, wid] = lastwarn();
  zt('check', zt('same', exact, asked) && strcmp(wid, id) && ~isempty(strfind(msg, 'without SLEEF')), ...
     sprintf('%s: ''Fast'', true warns %s', calls{c, 1}, id));
  lastwarn('', '');
  again = calls{c, 2}({'Fast', true});   % an output: no plot
  [~, wid] = lastwarn();
  zt('check', isempty(wid), sprintf('%s: the warning comes once', calls{c, 1}));
end
rmpath(dir_);
confirm_recursive_rmdir(false);
rmdir(dir_, 's');
zt('end');
