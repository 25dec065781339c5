% The identifiers of the plug-ins' refusals, as an Octave user catches them:
% err.identifier is zumka:<plug-in>:<what>, and err.message is the
% gateway's text with Octave's "<plug-in>: " in front.
zt('begin', 'error identifiers');

% [out{1:nout}] = <plugin>(args{:}), its console text not shown; the
% identifier and message of the error it raises ('' and '' for none).
function [id, msg] = refusal(plugin, nout, args)
  id = '';
  msg = '';
  fn = str2func(plugin);
  out = cell(1, nout);
  try
    evalc('[out{:}] = fn(args{:});');
  catch err
    id = err.identifier;
    msg = err.message;
  end
end

function f = good_filter()
  f = struct('name', 'test', 'fs', 16384, 'ntaps', 3, 'a', [0.2 0.4 0.2], 'b', [1 -0.6 0.25], ...
             'gain', 0.5, 'histin', [0 0], 'histout', [0 0]);
end

% One row per refusal: plug-in, number of outputs asked for, inputs,
% identifier, message.  Every plug-in's rows go into this one table.
nfft_range = '### nfft must be a finite number from 1 to 2147483647.';
cases = {
  'zumka_specwin', 2, {}, 'zumka:specwin:usage', '### incorrect usage'
  'zumka_specwin', 1, {'Hanning'}, 'zumka:specwin:usage', '### incorrect usage'
  'zumka_specwin', 1, {3, 8}, 'zumka:specwin:badInput', '### the window type must be a string.'
  'zumka_specwin', 1, {{'Hanning'}, 8}, 'zumka:specwin:badInput', '### the window type must be a string.'
  'zumka_specwin', 1, {'Hanning', []}, 'zumka:specwin:badNfft', '### nfft must be a number.'
  'zumka_specwin', 1, {'Hanning', '8'}, 'zumka:specwin:badNfft', '### nfft must be a number.'
  'zumka_specwin', 1, {'Hanning', NaN}, 'zumka:specwin:badNfft', nfft_range
  'zumka_specwin', 1, {'Hanning', 0}, 'zumka:specwin:badNfft', nfft_range
  'zumka_specwin', 1, {'Hanning', 2^31}, 'zumka:specwin:badNfft', nfft_range
  'zumka_specwin', 1, {'Kaiser', 8, []}, 'zumka:specwin:badPsll', '### psll must be a number.'
  'zumka_specwin', 1, {'Flattop', 8, 'x'}, 'zumka:specwin:badPsll', '### psll must be a number.'
  'zumka_specwin', 1, {'Kaiser', 64, 20}, 'zumka:specwin:windowFailed', '### Error creating window. Call to set_window failed.'
  'zumka_specwin', 1, {'Flattop', 64, 250}, 'zumka:specwin:windowFailed', '### Error creating window. Call to set_window failed.'
};

% The filter plug-ins share their gateway; each names its own refusals.
f = good_filter();
x = [1 2 3 4];
seven = rmfield(f, 'histout');
none = repmat(f, 1, 0);
ntaps0 = f; ntaps0.ntaps = 0;
fs_nan = f; fs_nan.fs = NaN;
long_name = f; long_name.name = repmat('x', 1, 52);
long_a = f; long_a.a = [1 2 3 4];
no_a = f; no_a.a = [];
short_b = f; short_b.b = [1 0.5];
text_gain = f; text_gain.gain = 'abc';
short_histin = f; short_histin.histin = 0;
short_histout = f; short_histout.histout = 0;
filter_rows = {
  2, {f, x}, 'usage', 'invalid inputs'
  2, {f, x, 4, 4}, 'usage', 'invalid inputs'
  1, {f, x, 4}, 'usage', 'invalid outputs'
  3, {f, x, 4}, 'usage', 'invalid outputs'
  2, {seven, x, 4}, 'badFilter', '### correct the input filter'
  2, {1:8, x, 4}, 'badFilter', '### correct the input filter'
  2, {none, x, 4}, 'badFilter', '### the filter structure array has no element.'
  2, {long_name, x, 4}, 'badFilter', '### the filter name must be a character array of at most 51 characters.'
  2, {fs_nan, x, 4}, 'badFilter', '### the filter field fs must be a real double within the 32-bit range.'
  2, {ntaps0, x, 4}, 'badFilter', '### the filter field ntaps must be a real double from 1 to 40.'
  2, {long_a, x, 4}, 'badFilter', ['the number of denominator coefficients must be greater than' ...
                                   '                 or equal to the number of numerator coefficients.']
  2, {no_a, x, 4}, 'badFilter', '### the filter field a must be a real double array of at least one coefficient.'
  2, {short_b, x, 4}, 'badFilter', '### the filter field b must hold at least ntaps real doubles.'
  2, {text_gain, x, 4}, 'badFilter', '### the filter field gain must be a real double.'
  2, {short_histin, x, 4}, 'badFilter', '### the filter field histin must hold at least length(a)-1 real doubles.'
  2, {short_histout, x, 4}, 'badFilter', '### the filter field histout must hold at least ntaps-1 real doubles.'
  2, {f, x, -1}, 'badNdata', '### ndata must be a finite number from 0 to 2147483647.'
  2, {f, x, NaN}, 'badNdata', '### ndata must be a finite number from 0 to 2147483647.'
  2, {f, x, '4'}, 'badNdata', '### ndata must be a finite number from 0 to 2147483647.'
  2, {f, x, 5}, 'badInput', '### datain must be a real double array of at least ndata values.'
  2, {f, int32(x), 4}, 'badInput', '### datain must be a real double array of at least ndata values.'
  2, {f, x + 1i, 4}, 'badInput', '### datain must be a real double array of at least ndata values.'
};
for plugin = {'miir_filter', 'miir_filtfilt'}
  p = plugin{1};
  for k = 1:size(filter_rows, 1)
    cases(end + 1, :) = {p, filter_rows{k, 1:2}, ['zumka:' p ':' filter_rows{k, 3}], filter_rows{k, 4}};
  end
end

% The two spectrum plug-ins share their argument handling; each names its
% own refusals.  Inputs: data, fs, f, r, m, L, window (and threads).
w = zumka_specwin('Hanning', 1);
xs = randn(64, 1);
fl = [1; 2]; rl = [1; 1]; ml = [2; 2]; Ll = [16; 16];
few_fields = rmfield(w, 'win');
num_name = w; num_name.name = 3;
nan_psll = w; nan_psll.psll = NaN;
noname = w; noname.name = 'NoSuchWindow';
kaiser_low = w; kaiser_low.name = 'Kaiser'; kaiser_low.psll = 10;
spectrum_rows = {
  3, {xs, 1, fl, rl, ml, Ll}, 'usage', '### incorrect usage'
  2, {xs, 1, fl, rl, ml, Ll, w}, 'usage', '### incorrect usage'
  3, {xs, 1, fl, rl, ml, {16}, w}, 'badInput', '### input 6 (L) must be a real double array.'
  3, {xs, [], fl, rl, ml, Ll, w}, 'badFs', '### fs is empty.'
  3, {xs, NaN, fl, rl, ml, Ll, w}, 'badFs', '### fs is not a number.'
  3, {xs, 0.5, fl, rl, ml, Ll, w}, 'badFs', '### fs = 0.5 is below 1 after truncation toward zero; it must be at least 1.'
  3, {xs, 1, fl, rl, 2, Ll, w}, 'badPlan', '### m has 1 values, fewer than the 2 frequencies of f.'
  3, {xs, 1, fl, rl, ml, [16; 65], w}, 'badPlan', '### L(2) = 65 rounds to 65; segment lengths must round to 1..nx = 64.'
  3, {xs, 1, fl, rl, ml, [NaN; 16], w}, 'badPlan', '### L(1) = nan is not finite; segment lengths must round to 1..nx = 64.'
  3, {xs, 1, fl, rl, ml, Ll, few_fields}, 'badWindow', '### correct the input window structure.'
  3, {xs, 1, fl, rl, ml, Ll, num_name}, 'badWindow', '### the window name (field ''name'') must be a character array.'
  3, {xs, 1, fl, rl, ml, Ll, nan_psll}, 'badWindow', '### the window psll = nan is not finite.'
  3, {xs, 1, fl, rl, ml, Ll, kaiser_low}, 'windowFailed', '### Error creating window. Call to set_window failed.'
  3, {xs, 1, fl, rl, ml, Ll, w, 'x'}, 'badThreads', '### input 8 (nthreads) must be a real double scalar.'
  3, {xs, 1, fl, rl, ml, Ll, w, 1.5}, 'badThreads', '### nthreads = 1.5: it must be 0 (every available CPU) or a whole number from 1 to 1024.'
};
for plugin = {'zumka_lpsd_core', 'zumka_lcsd_core'}
  p = plugin{1};
  part = p(7:end);
  for k = 1:size(spectrum_rows, 1)
    cases(end + 1, :) = {p, spectrum_rows{k, 1:2}, ['zumka:' part ':' spectrum_rows{k, 3}], spectrum_rows{k, 4}};
  end
end
cases(end + 1, :) = {'zumka_lpsd_core', 3, {int32(xs), 1, fl, rl, ml, Ll, w}, 'zumka:lpsd_core:badInput', '### input 1 (x) must be a real double array.'};
cases(end + 1, :) = {'zumka_lcsd_core', 3, {int32(xs), 1, fl, rl, ml, Ll, w}, 'zumka:lcsd_core:badInput', '### input 1 (X) must be a real double matrix, nx x C (one channel per column).'};
cases(end + 1, :) = {'zumka_lcsd_core', 3, {zeros(0, 2), 1, fl, rl, ml, Ll, w}, 'zumka:lcsd_core:badData', '### X has no rows: nx must be at least 1.'};
cases(end + 1, :) = {'zumka_lcsd_core', 3, {zeros(4, 0), 1, fl, rl, ml, Ll, w}, 'zumka:lcsd_core:badData', '### X has no columns: there must be at least one channel.'};
cases(end + 1, :) = {'zumka_lcsd_core', 3, {xs + 1i, 1, fl, rl, ml, Ll, w}, 'zumka:lcsd_core:badInput', '### input 1 (X) must be a real double matrix, nx x C (one channel per column).'};

for k = 1:size(cases, 1)
  [plugin, nout, args, want_id, want_msg] = cases{k, :};
  [id, msg] = refusal(plugin, nout, args);
  label = sprintf('row %d, %s: %s', k, plugin, want_id);
  zt('check', strcmp(id, want_id), [label ' (got ''' id ''')']);
  zt('check', strcmp(msg, [plugin ': ' want_msg]), [label ' message (got ''' msg ''')']);
end

zt('end');
