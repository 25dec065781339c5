% Demo of the toolbox: spectral windows, a log-frequency spectrum and
% block-wise IIR filtering.  Run with `make demo`, or in Octave/MATLAB with
% toolbox/ and the built plug-ins (build/octave/) on the path.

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
