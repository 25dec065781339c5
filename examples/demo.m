% Demo of the toolbox: spectral windows, a log-frequency spectrum and
% block-wise IIR filtering.  Run with `make demo`, or in Octave/MATLAB with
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

%% 3. Block-wise IIR filtering
% A 4th-order Butterworth low-pass at 20 Hz for fs = 1 kHz, designed here
% from its poles (bilinear transform) so that the demo needs no package.
fs = 1000;
wc = tan(pi * 20 / fs);
p = wc * exp(1i * pi * (2 * (1:4) + 3) / 8);   % analog poles
den = real(poly((1 + p) ./ (1 - p)));
num = poly(-ones(1, 4));
num = num * sum(den) / sum(num);                 % unit gain at DC
lp = struct('name', 'lowpass20', 'fs', fs, 'ntaps', 5, 'a', num / num(1), 'b', den, ...
            'gain', num(1), 'histin', zeros(1, 4), 'histout', zeros(1, 4));

t = (0:19999)' / fs;
sig = sin(2 * pi * 5 * t) + 0.5 * sin(2 * pi * 200 * t);
evalc('[~, whole] = miir_filter(lp, sig, numel(sig));');
state = lp;
joined = zeros(0, 1);
for first = 1:1000:numel(sig)
  blk = sig(first:first + 999);
  evalc('[state, y] = miir_filter(state, blk, numel(blk));');   % quiet
  joined = [joined; y];
end
[~, zero_phase] = miir_filtfilt(lp, sig, numel(sig));

% Amplitude and phase of a tone over the middle 10 s (whole periods).
mid = 5001:15000;
tone = @(y, f0) 2 * mean(y(mid) .* exp(-2i * pi * f0 * t(mid)));
lag = @(y) round(-angle(tone(y, 5) / tone(sig, 5)) / (2 * pi * 5) * fs);
fprintf('\n== miir_filter: %d samples, once and in 20 blocks of 1000\n', numel(sig));
fprintf('   joined blocks equal one call, bit for bit: %s\n', mat2str(isequal(joined, whole)));
fprintf('   200 Hz tone: amplitude %.3f in, %.2e out\n', abs(tone(sig, 200)), abs(tone(whole, 200)));
fprintf('   5 Hz tone delayed by %d samples by miir_filter, by %d by miir_filtfilt\n', ...
        lag(whole), lag(zero_phase));
