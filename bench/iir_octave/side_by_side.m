% SIDE_BY_SIDE  Octave's filter / octave-signal's filtfilt against the
% miir_filter / miir_filtfilt plug-ins, on the same data and coefficients in
% one Octave run.
%
% Run through run.sh: it sets the path, builds the measuring plug-in
% iir_probe (iir_probe.cpp) and runs this script under three allocator
% settings. Environment: IIR_N (samples, default 1e6), IIR_REPS
% (repetitions, default 15).
%
% Every figure is the median of IIR_REPS timed calls after one warm-up call;
% the page-fault columns are the median minor faults per call (Linux).
% The plug-in calls are timed directly with tic/toc, so miir_filter prints its
% "*** input data size" line inside each timed call (one console line, about
% 10 us); the evalc column times the same call with the line captured.
%
% Filters: Butterworth low-pass (octave-signal butter, cut-off 0.3) of orders
% 2, 4, 8, 16, i.e. ntaps 3, 5, 9, 17; numerator as "a", denominator as "b",
% gain 1 (the gain-of-one path) and, as a second column, the numerator scaled
% by 1/4 with gain 4 (the general path). Octave's filter gets gain*a.
%
% Sections: single pass; zero phase (octave-signal filtfilt is a different
% computation, two Octave filter passes are the same one); where the time
% goes: the cost of returning N fresh doubles from a plug-in, the fixed cost
% of a call, and (iir_probe) the library kernel timed inside the process, the
% gateway's share, and what mIIRfiltfilt's in-place backward pass costs.

page_screen_output(false);
pkg load signal

N = str2double(getenv('IIR_N'));     if isnan(N), N = 1e6; end
reps = str2double(getenv('IIR_REPS')); if isnan(reps), reps = 15; end
have_probe = exist('iir_probe') == 3;

randn('state', 1);
x = randn(N, 1);
taps = [3 5 9 17];

med = @(t) median(t);
% Minor page faults of this process so far (Linux), NaN elsewhere.
function n = minflt()
  n = NaN;
  if exist('/proc/self/stat', 'file')
    s = fileread('/proc/self/stat');
    v = strsplit(s(find(s == ')', 1, 'last') + 2:end), ' ');
    n = str2double(v{8});
  end
end
% Median seconds of reps calls after one warm-up call, and the median number
% of minor page faults per call.
function [t, pf] = timeit_(fn, reps)
  fn();
  t = zeros(1, reps); f = zeros(1, reps);
  for r = 1:reps
    f0 = minflt(); t0 = tic(); fn(); t(r) = toc(t0); f(r) = minflt() - f0;
  end
  t = median(t); pf = median(f);
end
function [g, y] = call_miir(fn, f, x, n)
  [g, y] = fn(f, x, n);
end
% The computation of miir_filtfilt with Octave's filter: the backward pass
% continues the stream from the state the forward pass left.
function z = two_pass(a, b, x)
  [y, zf] = filter(a, b, x);
  z = flipud(filter(a, b, flipud(y), zf));
end
function call_evalc(f, x, n)
  evalc('[g, y] = miir_filter(f, x, n);');
end

R = struct();
for k = 1:numel(taps)
  nt = taps(k);
  [num, den] = butter(nt - 1, 0.3);
  f1 = struct('name', 'bench', 'fs', 16384, 'ntaps', nt, 'a', num, 'b', den, ...
              'gain', 1, 'histin', zeros(1, nt - 1), 'histout', zeros(1, nt - 1));
  f4 = f1; f4.a = num / 4; f4.gain = 4;

  % same computation?  (filter(gain*a, b, x) vs miir_filter, both from rest)
  [~, y1] = miir_filter(f1, x, N);
  y0 = filter(f1.gain * f1.a, f1.b, x);
  R.err(k) = max(abs(y1 - y0)) / max(abs(y0));
  [~, z1] = miir_filtfilt(f1, x, N);
  zr = two_pass(f1.a, f1.b, x);
  R.errff(k) = max(abs(z1 - zr)) / max(abs(zr));
  z0 = filtfilt(f1.a, f1.b, x);
  R.errsig(k) = max(abs(z1 - z0)) / max(abs(z0));

  [R.oct(k), R.pfoct(k)] = timeit_(@() filter(f1.gain * f1.a, f1.b, x), reps);
  [R.m1(k), R.pfm1(k)] = timeit_(@() call_miir(@miir_filter, f1, x, N), reps);
  R.m4(k)     = timeit_(@() call_miir(@miir_filter, f4, x, N), reps);
  R.mev(k)    = timeit_(@() call_evalc(f1, x, N), reps);
  R.tiny(k)   = timeit_(@() call_miir(@miir_filter, f1, x, 1), 10 * reps);
  R.octff(k)  = timeit_(@() filtfilt(f1.a, f1.b, x), reps);
  [R.octff2(k), R.pfoctff2(k)] = timeit_(@() two_pass(f1.a, f1.b, x), reps);
  [R.mff(k), R.pfmff(k)] = timeit_(@() call_miir(@miir_filtfilt, f1, x, N), reps);
  if have_probe
    R.kern1(k)  = med(iir_probe('kernel', f1, x, reps));
    R.kern4(k)  = med(iir_probe('kernel', f4, x, reps));
    R.kfresh(k) = med(iir_probe('kernel_fresh', f1, x, reps));
    R.pff(k)    = med(iir_probe('filtfilt', f1, x, reps));
    R.p2p(k)    = med(iir_probe('twopass', f1, x, reps));
  end
end
R.zeros = timeit_(@() zeros(N, 1), reps);
[R.copy, R.pfcopy] = timeit_(@() x + 0, reps);
if have_probe
  R.alloc = timeit_(@() iir_probe('alloc', N), reps);
  [R.fill, R.pffill] = timeit_(@() iir_probe('fill', N), reps);
  [R.ufill, R.pfufill] = timeit_(@() iir_probe('ufill', N), reps);
  R.alloc1 = timeit_(@() iir_probe('alloc', 1), 10 * reps);
end

% ---------------------------------------------------------------- report
ns = @(t) 1e9 * t / N;
msps = @(t) N ./ t / 1e6;
fprintf('\n==== side by side: N = %d samples, median of %d calls; GLIBC_TUNABLES=%s ====\n', ...
        N, reps, getenv('GLIBC_TUNABLES'));
fprintf('Msamples/s (ns/sample); ratio = Octave time / plug-in time (> 1: plug-in ahead)\n\n');
fprintf('single pass\n');
fprintf('ntaps | Octave filter      | miir_filter gain 1 | miir_filter gain 4 | ratio g1 | ratio g4 | evalc row          | max rel diff | page faults/call Octave, miir\n');
for k = 1:numel(taps)
  fprintf('%5d | %7.1f (%6.2f ns) | %7.1f (%6.2f ns) | %7.1f (%6.2f ns) | %8.2f | %8.2f | %7.1f (%6.2f ns) | %.1e      | %5d %5d\n', ...
          taps(k), msps(R.oct(k)), ns(R.oct(k)), msps(R.m1(k)), ns(R.m1(k)), ...
          msps(R.m4(k)), ns(R.m4(k)), R.oct(k) / R.m1(k), R.oct(k) / R.m4(k), ...
          msps(R.mev(k)), ns(R.mev(k)), R.err(k), R.pfoct(k), R.pfm1(k));
end
fprintf('\nzero phase (octave-signal filtfilt pads the edges and sets initial conditions:\n');
fprintf('not the same computation.  "2x Octave filter" is the same computation as miir_filtfilt:\n');
fprintf('filter forwards, then over the reversed output continuing from its final state, reversed)\n');
fprintf('ntaps | signal filtfilt    | 2x Octave filter   | miir_filtfilt      | ratio ff | ratio 2x | diff to 2x | diff to filtfilt | page faults/call 2x, miir\n');
for k = 1:numel(taps)
  fprintf('%5d | %7.1f (%6.2f ns) | %7.1f (%6.2f ns) | %7.1f (%6.2f ns) | %8.2f | %8.2f | %.1e    | %.1e          | %5d %5d\n', ...
          taps(k), msps(R.octff(k)), ns(R.octff(k)), msps(R.octff2(k)), ns(R.octff2(k)), ...
          msps(R.mff(k)), ns(R.mff(k)), R.octff(k) / R.mff(k), R.octff2(k) / R.mff(k), ...
          R.errff(k), R.errsig(k), R.pfoctff2(k), R.pfmff(k));
end
fprintf('\nwhere the time goes (ns/sample unless noted)\n');
fprintf('  Octave zeros(N,1)                        %6.2f\n', ns(R.zeros));
fprintf('  Octave x + 0 (fresh N-vector, written)   %6.2f  (%d page faults)\n', ns(R.copy), R.pfcopy);
if have_probe
  fprintf('  mex: return mxCreateDoubleMatrix(N,1)    %6.2f\n', ns(R.alloc));
  fprintf('  mex: the same, every element written     %6.2f  (%d page faults)\n', ns(R.fill), R.pffill);
  fprintf('  mex: mxCreateUninitNumericMatrix, written %5.2f  (%d page faults)\n', ns(R.ufill), R.pfufill);
  fprintf('  mex: return a 1x1 (call overhead)        %6.2f us per call\n', 1e6 * R.alloc1);
end
fprintf('  miir_filter with ndata = 1               %s us per call (ntaps 3 5 9 17)\n', ...
        sprintf('%6.1f', 1e6 * R.tiny));
if have_probe
  fprintf('ntaps | kernel g1 | kernel g4 | kernel, fresh out | gateway g1 | gateway - kernel | lib filtfilt | 2 passes reused | in place    | miir_filtfilt - lib filtfilt\n');
  for k = 1:numel(taps)
    fprintf('%5d | %9.2f | %9.2f | %17.2f | %10.2f | %16.2f | %12.2f | %15.2f | %11.2f | %8.2f\n', ...
            taps(k), ns(R.kern1(k)), ns(R.kern4(k)), ns(R.kfresh(k)), ns(R.m1(k)), ...
            ns(R.m1(k) - R.kern1(k)), ns(R.pff(k)), ns(R.p2p(k)), ns(R.pff(k) - R.p2p(k)), ...
            ns(R.mff(k) - R.pff(k)));
  end
  fprintf('  kernel: mIIRfilter into a reused, touched buffer; fresh out: into a new mxCreateDoubleMatrix\n');
  fprintf('  in place: mIIRfiltfilt (backward pass in place) minus two passes into reused buffers\n');
end
