% Demo of the toolbox: spectral windows, a log-frequency spectrum,
% block-wise IIR filtering and a transfer function measured from noise.  Run with `make demo`, or in Octave/MATLAB with
% toolbox/ and the built plug-ins (build/octave/) on the path.

here = fileparts(mfilename('fullpath'));
root = fileparts(here);
if exist('zumka_specwin') ~= 3
  addpath(fullfile(root, 'build', 'octave'));
end
if exist('zumka_lpsd_plan') ~= 2
  addpath(fullfile(root, 'toolbox'));
end

%% 1. Spectral windows
types = zumka_specwin();
fprintf('\n== %d catalogued windows:\n', size(types, 1));
fprintf('   %s\n', strjoin(cellstr(types)', ', '));

k = zumka_specwin('Kaiser', 1024, 150);
f = zumka_specwin('Flattop', 1024, 100);
fprintf('\n== Figures of two windows of 1024 samples\n');
fprintf('   %-8s %8s %8s %8s %8s %9s %10s\n', 'name', 'alpha', 'psll', 'rov', 'nenbw', 'w3db', 'flatness');
for w = [k, f]
  fprintf('   %-8s %8.4f %8.1f %8.1f %8.4f %9.4f %10.4f\n', w.name, w.alpha, w.psll, w.rov, w.nenbw, w.w3db, w.flatness);
end

%% 2. A log-frequency spectrum
% 1e5 samples of white noise with a sine, their spectrum on a logarithmic
% frequency axis with zumka_lpsd, a short table, build/demo/lpsd.csv and,
% where gnuplot or matplotlib is installed, build/demo/lpsd.png (log-log).

lpsd_root = fileparts(fileparts(mfilename('fullpath')));
lpsd_out = fullfile(lpsd_root, 'build', 'demo');
if ~exist(lpsd_out, 'dir')
  mkdir(lpsd_out);
end

fs = 1000;                    % Hz
nx = 100000;
sigma = 0.1;                  % noise: standard deviation
A = 1; f0 = 123.4;            % sine: amplitude, frequency in Hz
randn('state', 1);
t = (0:nx-1)' / fs;
x = sigma * randn(nx, 1) + A * sin(2 * pi * f0 * t);

Jdes = 300;
[Pxx, f, P, enbw, stats] = zumka_lpsd(x, fs, 'HFT248D', Jdes);
K = stats.nav;                % number of averages of each frequency (84.1 % overlap)
noise = 2 * sigma^2 / fs;     % the one-sided density of the noise

fprintf('\n== Log-frequency spectrum of %d samples at %g Hz: noise sigma = %g, sine %g at %g Hz\n', ...
        nx, fs, sigma, A, f0);
fprintf('   window HFT248D, %d frequencies from %.4g to %.4g Hz\n', numel(f), f(1), f(end));
fprintf('   %12s %14s %8s %14s\n', 'f [Hz]', 'Pxx [1/Hz]', 'averages', 'noise [1/Hz]');
[~, jsine] = min(abs(f - f0));
rows = unique([round(linspace(1, numel(f), 10)), jsine]);
for j = rows
  mark = '';
  if j == jsine
    mark = sprintf('  <- the sine: P = %.5f, A^2/2 = %.5f', P(j), A^2 / 2);
  end
  fprintf('   %12.4f %14.4e %8d %14.4e%s\n', f(j), Pxx(j), K(j), noise, mark);
end

csv = fullfile(lpsd_out, 'lpsd.csv');
fid = fopen(csv, 'w');
fprintf(fid, 'f_Hz,Pxx_per_Hz,P,enbw_Hz,averages\n');
fprintf(fid, '%.10g,%.10g,%.10g,%.10g,%d\n', [f, Pxx, P, enbw, K]');
fclose(fid);
fprintf('   spectrum written to %s\n', csv);

png = fullfile(lpsd_out, 'lpsd.png');
[st_gp, ~] = system('command -v gnuplot');
[st_mpl, ~] = system('python3 -c "import matplotlib" 2>/dev/null');
if st_gp == 0
  gp = fullfile(lpsd_out, 'lpsd.gp');
  fid = fopen(gp, 'w');
  fprintf(fid, 'set terminal png size 900,600\nset output "%s"\n', png);
  fprintf(fid, 'set datafile separator ","\nset logscale xy\nset grid\n');
  fprintf(fid, 'set xlabel "frequency [Hz]"\nset ylabel "PSD [1/Hz]"\n');
  fprintf(fid, 'set format y "10^{%%L}"\n');
  fprintf(fid, 'set title ''zumka\\_lpsd: white noise and a sine at %g Hz (HFT248D)''\n', f0);
  fprintf(fid, 'plot "%s" every ::1 using 1:2 with lines title "Pxx", %g with lines dashtype 2 title "2 sigma^2/fs"\n', ...
          csv, noise);
  fclose(fid);
  [st, out] = system(sprintf('gnuplot "%s"', gp));
  if st == 0
    fprintf('   plot written to %s (gnuplot)\n', png);
  else
    fprintf('   gnuplot failed: %s\n', out);
  end
elseif st_mpl == 0
  py = fullfile(lpsd_out, 'lpsd_plot.py');
  fid = fopen(py, 'w');
  fprintf(fid, 'import matplotlib\nmatplotlib.use("Agg")\nimport matplotlib.pyplot as plt\nimport csv\n');
  fprintf(fid, 'rows = list(csv.reader(open(r"%s")))[1:]\n', csv);
  fprintf(fid, 'f = [float(r[0]) for r in rows]; p = [float(r[1]) for r in rows]\n');
  fprintf(fid, 'plt.loglog(f, p, label="Pxx"); plt.axhline(%g, ls="--", label="2 sigma^2/fs")\n', noise);
  fprintf(fid, 'plt.xlabel("frequency [Hz]"); plt.ylabel("PSD [1/Hz]"); plt.grid(True, which="both")\n');
  fprintf(fid, 'plt.legend(); plt.savefig(r"%s", dpi=100)\n', png);
  fclose(fid);
  [st, out] = system(sprintf('python3 "%s"', py));
  if st == 0
    fprintf('   plot written to %s (matplotlib)\n', png);
  else
    fprintf('   matplotlib failed: %s\n', out);
  end
else
  fprintf('   (no gnuplot or matplotlib: no plot)\n');
end

%% 3. Block-wise IIR filtering of the same signal
% A 4th-order Butterworth low-pass at 200 Hz, designed here from its poles
% (bilinear transform) so that the demo needs no package: as Octave's
% (b, a) for miir_from_tf, and as two second-order sections for
% miir_from_sos.
wc = tan(pi * 200 / fs);
p = wc * exp(1i * pi * (2 * (1:4) + 3) / 8);   % analog poles
pz = (1 + p) ./ (1 - p);                         % digital poles
den = real(poly(pz));
num = poly(-ones(1, 4));
g = sum(den) / sum(num);                         % unit gain at DC
lp = miir_from_tf(g * num, den, 'name', 'lowpass200', 'fs', fs);
sos = [poly([-1 -1]), real(poly(pz([1 4]))); ...  % conjugate pole pairs
       poly([-1 -1]), real(poly(pz([2 3])))];
lp2 = miir_from_sos(sos, g, 'name', 'lowpass200', 'fs', fs);

whole = miir_sosfilt(lp, x);                     % quiet, unlike miir_filter
state = lp;
joined = zeros(0, 1);
nblk = 10000;
for first = 1:nblk:nx
  [y, state] = miir_sosfilt(state, x(first:first + nblk - 1));   % y first, as filter
  joined = [joined; y];
end
sections = miir_sosfilt(lp2, x);
[~, zero_phase] = miir_filtfilt(lp, x, nx);

% The sine's complex amplitude over the middle 50 s (whole periods).
mid = 25001:75000;
tone = @(y) 2 * mean(y(mid) .* exp(-2i * pi * f0 * t(mid)));
delay = @(y) round(-angle(tone(y) / tone(x)) / (2 * pi * f0) * fs * 100) / 100 + 0;
fprintf('\n== miir_from_tf, miir_sosfilt: the same %d samples through a 200 Hz low-pass, once and in %d blocks of %d\n', ...
        nx, nx / nblk, nblk);
fprintf('   joined blocks equal one call, bit for bit: %s\n', mat2str(isequal(joined, whole)));
fprintf('   as two second-order sections: largest difference %.1e\n', max(abs(sections - whole)));
fprintf('   noise above 200 Hz removed: std %.4f in, %.4f out (sine removed)\n', ...
        std(x - A * sin(2 * pi * f0 * t)), std(whole - real(tone(whole) * exp(2i * pi * f0 * t))));
fprintf('   the %g Hz sine: amplitude %.4f after one pass, delayed %.2f samples\n', f0, abs(tone(whole)), delay(whole));
fprintf('   miir_filtfilt: amplitude %.4f, delayed %.2f samples (zero phase)\n', abs(tone(zero_phase)), delay(zero_phase));
% Channels in columns: one call filters them all, each column as alone.
X = [x, -x, 0.5 * x];
[Y, states] = miir_sosfilt(lp2, X);
fprintf('   three channels in one call: %d x %d out, %d x %d structures, each column as alone: %s\n', ...
        size(Y), size(states), mat2str(isequal(Y(:, 3), miir_sosfilt(lp2, X(:, 3)))));

%% 4. A transfer function measured from noise
% White noise through the same 200 Hz low-pass, with independent noise
% added at the output: zumka_ltfe measures the response from the input to
% the output on a log axis, zumka_lcohere (beside it) tells how much of the
% output the input explains.  build/demo/ltfe.csv and, where gnuplot is
% installed, build/demo/ltfe.png: magnitude, phase and coherence, measured
% and true.
nx = 400000;
u = randn(nx, 1);
sn = 0.01;                                        % output noise
v = filter(g * num, den, u) + sn * randn(nx, 1);
[H, f, coh, nav] = zumka_ltfe(u, v, fs, 'Hanning', 200);
z = exp(-2i * pi * f / fs);                       % the true response
h = g * polyval(fliplr(num), z) ./ polyval(fliplr(den), z);
ctrue = abs(h) .^ 2 ./ (abs(h) .^ 2 + sn ^ 2);
fprintf('\n== zumka_ltfe: the 200 Hz low-pass measured from %d samples of noise, output noise %g\n', nx, sn);
fprintf('   %10s %10s %10s %9s %9s %8s %8s %6s\n', 'f [Hz]', '|H|', '|h| true', 'phase', 'true', 'coh', 'true', 'nav');
for j = round(linspace(20, numel(f), 8))
  fprintf('   %10.3f %10.4g %10.4g %9.2f %9.2f %8.4f %8.4f %6d\n', f(j), abs(H(j)), abs(h(j)), ...
          angle(H(j)) * 180 / pi, angle(h(j)) * 180 / pi, coh(j), ctrue(j), nav(j));
end
csv = fullfile(lpsd_out, 'ltfe.csv');
fid = fopen(csv, 'w');
fprintf(fid, 'f_Hz,abs_H,abs_h,phase_H_deg,phase_h_deg,coh,coh_true,nav\n');
fprintf(fid, '%.10g,%.10g,%.10g,%.10g,%.10g,%.10g,%.10g,%d\n', ...
        [f, abs(H), abs(h), angle(H) * 180 / pi, angle(h) * 180 / pi, coh, ctrue, nav]');
fclose(fid);
fprintf('   transfer function written to %s\n', csv);
if st_gp == 0
  png = fullfile(lpsd_out, 'ltfe.png');
  gp = fullfile(lpsd_out, 'ltfe.gp');
  fid = fopen(gp, 'w');
  fprintf(fid, 'set terminal png size 900,900\nset output "%s"\n', png);
  fprintf(fid, 'set datafile separator ","\nset logscale x\nset grid\nset key bottom left\n');
  fprintf(fid, 'set multiplot layout 3,1 title ''zumka\\_ltfe: 4th-order 200 Hz low-pass measured from noise (Hanning, %d frequencies)''\n', numel(f));
  fprintf(fid, 'set logscale y\nset ylabel "|H|"\nset format y "10^{%%L}"\nset yrange [1e-6:3]\n');
  fprintf(fid, 'plot "%s" every ::1 using 1:3 with lines lw 2 title "true", "" every ::1 using 1:2 with points pt 7 ps 0.5 title "measured"\n', csv);
  fprintf(fid, 'unset logscale y\nset format y "%%g"\nset ylabel "phase [deg]"\nset yrange [-200:200]\n');
  fprintf(fid, 'plot "%s" every ::1 using 1:5 with lines lw 2 title "true", "" every ::1 using 1:4 with points pt 7 ps 0.5 title "measured"\n', csv);
  fprintf(fid, 'set ylabel "coherence"\nset xlabel "frequency [Hz]"\nset yrange [0:1.05]\n');
  fprintf(fid, 'plot "%s" every ::1 using 1:7 with lines lw 2 title "predicted by the noise level", "" every ::1 using 1:6 with points pt 7 ps 0.5 title "measured"\n', csv);
  fprintf(fid, 'unset multiplot\n');
  fclose(fid);
  [st, out] = system(sprintf('gnuplot "%s"', gp));
  if st == 0
    fprintf('   plot written to %s (gnuplot)\n', png);
  else
    fprintf('   gnuplot failed: %s\n', out);
  end
else
  fprintf('   (no gnuplot: no plot)\n');
end

%% 5. Offset and drift: detrending each segment
% An instrument's record: white noise (sigma 1e-3) on a DC offset of 1.0
% and a slow drift of 0.5 over the record.  Without detrending the offset
% and the drift leak into the low frequencies by orders of magnitude; the
% segment mean (the default) takes the offset out, the segment's straight
% line the drift too.  build/demo/detrend.csv and, where gnuplot is
% installed, build/demo/detrend.png with the 95% confidence band of the
% line-detrended spectrum.
nx = 400000;
sigma = 1e-3;
t = (0:nx - 1)' / nx;
x = sigma * randn(nx, 1) + 1.0 + 0.5 * t;
floor_true = 2 * sigma ^ 2 / fs;
[Pn, f] = zumka_lpsd(x, fs, 'Hanning', 200, 'Detrend', 'none', 'Progress', false);
Pm = zumka_lpsd(x, fs, 'Hanning', 200, 'Detrend', 'mean', 'Progress', false);
[Pl, ~, ~, ~, st] = zumka_lpsd(x, fs, 'Hanning', 200, 'Detrend', 'linear', 'Progress', false);
fprintf('\n== Offset 1.0 and drift 0.5 on white noise (sigma %g), %d samples, Hanning, overlap %g%%\n', ...
        sigma, nx, st.overlap);
fprintf('   median Pxx / (2 sigma^2/fs) per decade:\n');
fprintf('   %16s %10s %10s %10s\n', 'decade [Hz]', 'none', 'mean', 'linear');
edges = 10 .^ (floor(log10(f(1))):ceil(log10(f(end))));
for d = 1:numel(edges) - 1
  in = f >= edges(d) & f < edges(d + 1);
  if any(in)
    fprintf('   %7.3g - %-7.3g %10.3g %10.3g %10.3g\n', edges(d), edges(d + 1), median(Pn(in)) / floor_true, ...
            median(Pm(in)) / floor_true, median(Pl(in)) / floor_true);
  end
end
inside = mean(st.ci(:, 1) <= floor_true & floor_true <= st.ci(:, 2));
fprintf('   the 95%% interval of the linear-detrended spectrum holds the true floor at %.1f%% of the frequencies\n', ...
        100 * inside);
csv = fullfile(lpsd_out, 'detrend.csv');
fid = fopen(csv, 'w');
fprintf(fid, 'f_Hz,none,mean,linear,ci_low,ci_high,nav\n');
fprintf(fid, '%.10g,%.10g,%.10g,%.10g,%.10g,%.10g,%d\n', [f, Pn, Pm, Pl, st.ci, st.nav]');
fclose(fid);
fprintf('   spectra written to %s\n', csv);
if st_gp == 0
  png = fullfile(lpsd_out, 'detrend.png');
  gp = fullfile(lpsd_out, 'detrend.gp');
  fid = fopen(gp, 'w');
  fprintf(fid, 'set terminal png size 900,600\nset output "%s"\n', png);
  fprintf(fid, 'set datafile separator ","\nset logscale xy\nset grid\nset key top right\n');
  fprintf(fid, 'set xlabel "frequency [Hz]"\nset ylabel "PSD [1/Hz]"\nset format y "10^{%%L}"\n');
  fprintf(fid, 'set title ''zumka\\_lpsd: white noise on an offset of 1 and a drift of 0.5 (Hanning, %d frequencies)''\n', numel(f));
  fprintf(fid, ['plot "%s" every ::1 using 1:5:6 with filledcurves lc rgb "#c0d8f0" title "95%% interval (linear)", ' ...
                '"" every ::1 using 1:2 with lines lw 2 title "no detrending", ' ...
                '"" every ::1 using 1:3 with lines lw 2 title "segment mean removed", ' ...
                '"" every ::1 using 1:4 with lines lw 2 title "segment line removed", ' ...
                '%g with lines dashtype 2 lc rgb "black" title "2 sigma^2/fs"\n'], csv, floor_true);
  fclose(fid);
  [status, out] = system(sprintf('gnuplot "%s"', gp));
  if status == 0
    fprintf('   plot written to %s (gnuplot)\n', png);
  else
    fprintf('   gnuplot failed: %s\n', out);
  end
else
  fprintf('   (no gnuplot: no plot)\n');
end

% A record read from a file a block at a time: the file is never in memory
% whole, and the spectrum is that of the whole record, bit for bit.
fprintf('\n== a record from a file, fed in blocks (zumka_lpsd_open/feed/result)\n');
file = fullfile(lpsd_out, 'record.f64');
nfile = 2e6;
fid = fopen(file, 'w');
randn('state', 5);
for k = 1:20
  fwrite(fid, randn(nfile / 20, 1), 'double');
end
fclose(fid);
S = zumka_lpsd_open(1000, nfile, 'Hanning', 200);
fid = fopen(file, 'r');
tic;
while true
  block = fread(fid, 2^18, 'double');
  if isempty(block), break; end
  S = zumka_lpsd_feed(S, block);
end
fclose(fid);
[Pf, ff, ~, ~, sf] = zumka_lpsd_result(S);
fprintf('   %d samples in blocks of %d: %.2f s, state %.0f kB; density %.4g (expected %.4g)\n', ...
        sf.fed, 2^18, toc, numel(S.state) * 8 / 1e3, median(Pf), 2 / 1000);
delete(file);
