% The exact degrees of freedom of zumka_lpsd (zumka_lpsd_core's 'dof' form
% with the bins and the detrending) and the coverage of the intervals they
% give: on many records of white noise, the fraction of records whose 95 %
% interval holds the true density, in four bands of frequencies (the
% lowest 5, 6 to 20, the middle, the top 3 with fs/2), for Hanning,
% HFT248D and a Kaiser window of 200 dB, the defaults otherwise (mean
% detrending, the window's overlap), then with line removal and with
% segments past the length the library sums exactly.  Welch's figure on the same records
% misses the bound in a band for every window: the bound tells the rules
% apart.  Needs toolbox/ and the built plug-ins on the path.
1;

function w = win_of(name, level)
  if nargin > 1
    w = zt('quiet', @zumka_specwin, name, 16, level);
  else
    w = zt('quiet', @zumka_specwin, name, 16);
  end
end

function c = band_cover(lo, hi, S, bands)
  in = lo <= S & S <= hi;
  c = cellfun(@(b) mean(mean(in(b, :))), bands);
end

zt('begin', 'lpsd coverage');
addpath(fullfile(fileparts(which('zumka_lpsd')), 'private'));

%% The form: closed cases, one value or one per frequency, refusals
han = win_of('Hanning');
N = 256; K = [1; 4; 30];
nu = zumka_lpsd_core('dof', han, N, K, N, N / 4, 0);
zt('check', max(abs(nu ./ (2 * K) - 1)) < 1e-12, 'no overlap, a bin well inside: 2K');
nu = zumka_lpsd_core('dof', han, N, K, N, N / 2, [0; 1; 2]);
zt('check', max(abs(nu ./ K - 1)) < 1e-12, 'no overlap, fs/2: K, every detrending');
welch = zumka_lpsd_core('dof', han, N, 30, N / 2);
nu = zumka_lpsd_core('dof', han, N, 30, N / 2, 77.3, 0);
zt('check', abs(nu / welch - 1) < 1e-9, sprintf('half overlap far from DC: Welch''s figure (%.1e)', abs(nu / welch - 1)));
m = [1; 2; 3; 60; 128]; dt = [2; 1; 0; 1; 2];
nu = zumka_lpsd_core('dof', han, N, 30, N / 2, m, dt);
one = arrayfun(@(j) zumka_lpsd_core('dof', han, N, 30, N / 2, m(j), dt(j)), 1:5)';
zt('check', isequal(size(nu), [5 1]) && isequal(nu, one), 'one value or one per frequency');
lin = zumka_lpsd_core('dof', han, N, 30, N / 2, 1:3, 2);
non = zumka_lpsd_core('dof', han, N, 30, N / 2, 1:3, 0);
zt('check', all(lin < non) && all(diff(lin) > 0) && lin(1) < 0.8 * welch, ...
   'the line takes degrees of freedom from the lowest bins');
refusals = {{{'dof', han, N, 30, N / 2, 3}, 'usage'}, {{'dof', han, N, 30, N / 2, 3, 5}, 'badInput'}, ...
            {{'dof', han, N, 30, N / 2, [1 2], [0 1 2]}, 'badInput'}, {{'dof', han, N, 30, N / 2, [], 0}, 'badInput'}, ...
            {{'dof', ones(8, 1), 2, 4, 8, 1, 0}, 'usage'}};
for c = 1:numel(refusals)
  [args, what] = deal(refusals{c}{:});
  [msg, id] = zt('raised', @() zumka_lpsd_core(args{:}));
  zt('check', strcmp(id, ['zumka:lpsd_core:' what]), sprintf('dof form refused (%s): %s', what, msg));
end

%% Coverage of the 95 % interval, per band, on white noise
% at the defaults; with line removal; with segments longer than the
% library sums at their length (the proxy of long windows)
fs = 1; Jdes = 60; S = 2 / fs;
wins = {{'Hanning'}, {'HFT248D'}, {'Kaiser', 200}};
names = {'lowest 5', '6 to 20', 'middle', 'top 3'};
setups = {{6000, 3000, {}, 'defaults'}, {6000, 3000, {'Detrend', 'linear'}, 'line removed'}, ...
          {12000, 2000, {}, 'long segments'}};
proxy = zumka_lpsd_core('constants').dof_proxy;
for is = 1:numel(setups)
  [nx, R, args, what] = deal(setups{is}{:});
  for iw = 1:numel(wins)
    wn = wins{iw};
    win = win_of(wn{:});
    randn('state', 100 * is + iw);
    X = randn(nx, R);
    [Pxx, f, ~, ~, st] = zumka_lpsd(X, fs, win, Jdes, 'Units', 'psd', 'Progress', false, args{:});
    clear X
    nf = numel(f);
    bands = {1:5, 6:20, 21:nf-3, nf-2:nf};
    c = band_cover(squeeze(st.ci(:, 1, :)), squeeze(st.ci(:, 2, :)), S, bands);
    label = wn{1};
    if numel(wn) > 1
      label = sprintf('%s %g', wn{1}, wn{2});
    end
    label = sprintf('%s, %s', label, what);
    for b = 1:4
      zt('check', c(b) >= 0.93 && c(b) <= 0.97, ...
         sprintf('%s, %s: coverage %.4f within 0.93-0.97', label, names{b}, c(b)));
    end
    zt('check', abs(f(end) - fs / 2) < 1e-12 && st.dof(end) < st.nav(end), sprintf('%s: fs/2 planned (to rounding), dof below nav there', label));
    % Welch's figure from the window alone, on the same records, as
    % zumka_lpsd took it before
    [~, ~, ~, L] = zumka_lpsd_plan(nx, fs, Jdes, [], [], st.overlap);
    if strcmp(what, 'long segments')
      zt('check', L(1) > 1.2 * proxy, sprintf('%s: the lowest frequency past the proxy length (%g)', label, L(1)));
    end
    nuw = zumka_lpsd_core('dof', win, L, st.nav, max(1, L * (1 - st.overlap / 100)));
    [lo, hi] = lpsd_ci(Pxx, nuw, 0.95);
    cw = band_cover(lo, hi, S, bands);
    zt('check', any(cw < 0.93), sprintf('%s: Welch''s figure fails the bound (%s)', label, mat2str(cw, 3)));
    printf('%s coverage, exact: %s; Welch: %s\n', label, mat2str(c, 4), mat2str(cw, 4));
  end
end

zt('end');
