% What users of pwelch and scipy.signal.welch type, and what they get: the
% calls that mean what they meant (the same bits as the spelling of this
% toolbox), the ones that are taken as given but said (a warning with its
% identifier), and the ones refused with what to give instead.
zt('begin', 'octave_lpsd_habits');
randn('state', 26);
fs = 1000;
x = randn(20000, 1) + 3;
y = 0.5 * x + randn(20000, 1);
q = {'Progress', false};

% Taken as meant: each call and the call of this toolbox it must equal.
same = {
  @() zumka_lpsd(x, fs, 'Detrend', 'constant', q{:}),      @() zumka_lpsd(x, fs, 'Detrend', 'mean', q{:})
  @() zumka_lpsd(x, fs, 'Window', 'HFT248D', q{:}),        @() zumka_lpsd(x, fs, 'HFT248D', q{:})
  @() zumka_lpsd(x, fs, 'window', {'Kaiser', 150}, q{:}),  @() zumka_lpsd(x, fs, {'Kaiser', 150}, q{:})
  @() zumka_lpsd(x, fs, 'Jdes', 50, 'Kdes', 20, q{:}),     @() zumka_lpsd(x, fs, [], 50, 20, q{:})
  @() zumka_lpsd(x, fs, 'HFT90D', 'Kmin', 3, q{:}),        @() zumka_lpsd(x, fs, 'HFT90D', [], [], 3, q{:})
  @() zumka_lpsd(x, fs, 'Kmin', 3, 'Jdes', 40, q{:}),      @() zumka_lpsd(x, fs, [], 40, [], 3, q{:})
  @() zumka_lpsd(x, fs, 'Average', 'mean', q{:}),          @() zumka_lpsd(x, fs, q{:})
  @() zumka_lcsd(x, y, fs, 'Jdes', 30, q{:}),              @() zumka_lcsd(x, y, fs, [], 30, q{:})
  @() zumka_lcohere(x, y, fs, 'Window', 'BH92', 'Jdes', 30, q{:}), @() zumka_lcohere(x, y, fs, 'BH92', 30, q{:})
  @() zumka_ltfe(x, y, fs, 'Detrend', 'constant', 'Jdes', 30, q{:}), @() zumka_ltfe(x, y, fs, 'Hanning', 30, q{:})
};
for k = 1:size(same, 1)
  lastwarn('');
  a = same{k, 1}();
  b = same{k, 2}();
  zt('check', zt('same', a, b) && isempty(lastwarn()), ...
     sprintf('%s: as %s, no warning', func2str(same{k, 1}), func2str(same{k, 2})));
end

% Taken as given, and said: the call, the warning's identifier and a piece
% of its text, and the call without the warning that gives the same bits.
warned = {
  @() zumka_lpsd(x, fs, 'Overlap', 0.5, q{:}), 'zumka:lpsd:overlapPercent', ...
      '0.5 is 0.5 % of a segment (half overlap is ''Overlap'', 50)', []
  @() zumka_lcsd(x, y, fs, 'Overlap', 0.75, q{:}), 'zumka:lcsd:overlapPercent', '0.75 is 0.75 %', []
  @() zumka_lpsd(x, fs, 'Kaiser', 150, q{:}), 'zumka:lpsd:windowLevel', ...
      '''Kaiser'' takes its default level of 120 dB; 150 is Jdes, the number of frequencies (a window of that level is {''Kaiser'', 150})', ...
      @() zumka_lpsd(x, fs, {'Kaiser', 120}, 150, q{:})
  @() zumka_lpsd(x, fs, 'Flattop', 80, q{:}), 'zumka:lpsd:windowLevel', ...
      'default level of 144.1 dB (HFT144D); 80 is Jdes', @() zumka_lpsd(x, fs, 'HFT144D', 80, q{:})
  @() zumka_lcohere(x, y, fs, 'Kaiser', 40, q{:}), 'zumka:lcohere:windowLevel', '40 is Jdes', []
};
for k = 1:size(warned, 1)
  [call, id, text, plain] = warned{k, :};
  % the warning raised as an error, to read it without a console line
  warning('error', id);
  [msg, got_id] = zt('raised', call);
  warning('off', id);
  ok = strcmp(got_id, id) && ~isempty(strfind(msg, text));
  if ~isempty(plain)
    ok = ok && zt('same', call(), plain());
  end
  warning('on', id);
  zt('check', ok, sprintf('%s: warns %s "%s" (got %s: %s)', func2str(call), id, text, got_id, msg));
end
% Overlaps of 0 and from 1 on are percentages without a word.
lastwarn('');
P = zumka_lpsd(x, fs, 'Overlap', 0, q{:});
P = zumka_lpsd(x, fs, 'Overlap', 1, q{:});
P = zumka_lpsd(x, fs, 'Overlap', 50, q{:});
P = zumka_lpsd(x, fs, {'Kaiser', 150}, 30, q{:});
P = zumka_lpsd(x, fs, 'Kaiser', 'Jdes', 30, q{:});
zt('check', isempty(lastwarn()), 'overlaps 0, 1 and 50, a Kaiser cell and a bare Kaiser without a number: no warning');

% Refused, with what to give instead.
R = {
  @() zumka_lpsd(x, fs, 'nfft', 1024, q{:}),              'zumka:lpsd:badOption', '''nfft'' is an option of the FFT estimators; every frequency has a segment of its own length'
  @() zumka_lpsd(x, fs, 'Hanning', 'nperseg', 4096, q{:}), 'zumka:lpsd:badOption', '''Jdes'' sets the number of frequencies'
  @() zumka_lpsd(x, fs, 'noverlap', 512, q{:}),           'zumka:lpsd:badOption', '''Overlap'' in percent (''Overlap'', 50)'
  @() zumka_lcsd(x, y, fs, 'noverlap', 512, q{:}),        'zumka:lcsd:badOption', '''noverlap'' is an option of the FFT estimators'
  @() zumka_lpsd(x, fs, 'fs', 1000, q{:}),                'zumka:lpsd:badOption', 'fs is the input after the data: zumka_lpsd(x, fs, ...)'
  @() zumka_lpsd(x, fs, 'scaling', 'spectrum', q{:}),     'zumka:lpsd:badOption', 'the third the power spectrum'
  @() zumka_lpsd(x, fs, 'return_onesided', false, q{:}),  'zumka:lpsd:badOption', 'one-sided'
  @() zumka_lpsd(x, fs, 'axis', 0, q{:}),                 'zumka:lpsd:badOption', '''Channels'', ''rows'''
  @() zumka_lpsd(x, fs, 'Average', 'mode', q{:}),         'zumka:lpsd:badAverage', '''Average'' must be ''mean'' (the mean of the periodograms of each frequency''s segments) or ''median'''
  @() zumka_lpsd(x, fs, 'Hanning', 50, 'Jdes', 60, q{:}), 'zumka:lpsd:badOption', '''Jdes'' is given twice'
  @() zumka_lpsd(x, fs, 'HFT90D', 'Window', 'BH92', q{:}), 'zumka:lpsd:badOption', '''Window'' is given twice'
  @() zumka_lpsd(x, fs, 'Jdes', 'many', q{:}),            'zumka:lpsd:badJdes', '''Jdes'' must be a number'
  @() zumka_lpsd(x, fs, 'Detrend', 'quadratic', q{:}),    'zumka:lpsd:badDetrend', '''mean'' (or ''constant'')'
  @() zumka_lpsd(x, fs, hanning(1024), q{:}),             'zumka:lpsd:badWindow', 'every frequency has a segment of its own length, for which the window is made; give its name (these 1024 samples are closest to ''Hanning'')'
  @() zumka_lpsd(x, fs, 'Window', hanning(512), q{:}),    'zumka:lpsd:badWindow', 'closest to ''Hanning'''
  @() zumka_lcohere(x, y, fs, blackman(256)', q{:}),     'zumka:lcohere:badWindow', 'these 256 samples are closest to'
  @() zumka_lpsd(x, fs, 1024, q{:}),                      'zumka:lpsd:badWindow', 'win is the number 1024, but it must be a window name'
  @() zumka_lpsd(x, fs, 'Window', 512, q{:}),             'zumka:lpsd:badWindow', 'for 512 frequencies give the window first, zumka_lpsd(..., ''Hanning'', 512), or ''Jdes'', 512'
};
for k = 1:size(R, 1)
  [call, id, text] = R{k, :};
  [msg, got] = zt('raised', call);
  zt('check', strcmp(got, id) && ~isempty(strfind(msg, text)), ...
     sprintf('%s: %s (got %s: %s)', func2str(call), id, got, msg));
end
% A frequency range, as pwelch and cpsd take one: Jdes frequencies
% log-spaced from its first end to its second; its whole span is the
% default plan bit for bit; white noise reads its level in the band.
[f0, r0, m0, L0] = zumka_lpsd_plan(20000, fs, 300, [], [], 50);
[f1, r1, m1, L1] = zumka_lpsd_plan(20000, fs, 300, [], [], 50, 'FrequencyRange', [2 * fs / 20000, fs / 2]);
zt('check', zt('same', f0, f1) && zt('same', L0, L1) && zt('same', m0, m1), ...
   'zumka_lpsd_plan: the whole range given is the default plan');
w = randn(20000, 1);
[Pb, fb, ~, ~, sb] = zumka_lpsd(w, fs, 'FrequencyRange', [5 200], 'Jdes', 40, q{:});
zt('check', numel(fb) == 40 && fb(1) == 5 && abs(fb(end) - 200) < 200 * 1e-12 && ...
   all(abs(diff(log(fb)) - log(40) / 39) < 1e-12), ...
   sprintf('''FrequencyRange'', [5 200]: 40 frequencies log-spaced from 5 to 200 Hz (%g to %g)', fb(1), fb(end)));
level = mean(Pb) / (2 / fs);
zt('check', abs(level - 1) < 0.1 && all(sb.nav >= 2), sprintf('white noise in the band: %.3f of 2/fs', level));
[cb, fc] = zumka_lcohere(x, y, fs, 'FrequencyRange', [10 400], q{:});
zt('check', fc(1) == 10 && abs(fc(end) - 400) < 400 * 1e-12 && numel(fc) == 1000, ...
   'zumka_lcohere with a range: 1000 frequencies from 10 to 400 Hz');
% Given frequencies, as cpsd takes a vector: those frequencies, each with
% the resolution of its spacing; at a plan's own frequencies its segments.
fq = logspace(log10(2), log10(300), 30);
[Pq, fqo, ~, ~, sq] = zumka_lpsd(w, fs, 'Frequencies', fq, q{:});
zt('check', isequal(fqo, fq(:)) && abs(mean(Pq) / (2 / fs) - 1) < 0.1, ...
   sprintf('''Frequencies'': the 30 given, white noise at %.3f of 2/fs', mean(Pq) / (2 / fs)));
[~, ~, m2, L2] = zumka_lpsd_plan(20000, fs, [], [], [], 50, 'Frequencies', f0);
zt('check', zt('same', L2, L0) && zt('same', m2, m0), 'zumka_lpsd_plan at a plan''s own frequencies: its segments');
R2 = {
  @() zumka_lpsd(x, fs, 'Frequencies', [10 5], q{:}),     'zumka:lpsd:badRange', '''Frequencies'' must rise strictly and lie within fs*Kmin/nx = 0.1 to fs/2 = 500 Hz'
  @() zumka_lpsd(x, fs, 'Frequencies', [1 1000], q{:}),   'zumka:lpsd:badRange', 'must rise strictly'
  @() zumka_lpsd(x, fs, 'Frequencies', [1 NaN], q{:}),    'zumka:lpsd:badRange', 'non-empty vector of finite frequencies'
  @() zumka_lpsd(x, fs, 'Hanning', 40, 'Frequencies', fq, q{:}), 'zumka:lpsd:badJdes', 'give Jdes or ''Frequencies'', not both'
  @() zumka_lpsd(x, fs, 'Frequencies', fq, 'FrequencyRange', [1 2], q{:}), 'zumka:lpsd:badRange', 'not both'
  @() zumka_lpsd(x, fs, 'FrequencyRange', [1e-4 100], q{:}), 'zumka:lpsd:badRange', 'must lie within fs*Kmin/nx = 0.1 to fs/2 = 500 Hz'
  @() zumka_lpsd(x, fs, 'FrequencyRange', [1 501], q{:}),    'zumka:lpsd:badRange', 'must lie within'
  @() zumka_lpsd(x, fs, 'FrequencyRange', [100 1], q{:}),    'zumka:lpsd:badRange', 'two finite frequencies in Hz with 0 < fmin < fmax'
  @() zumka_lpsd(x, fs, 'FrequencyRange', 5, q{:}),          'zumka:lpsd:badRange', '[fmin fmax]'
  @() zumka_lcsd(x, y, fs, 'FrequencyRange', [0 10], q{:}),  'zumka:lcsd:badRange', '0 < fmin < fmax'
  @() zumka_lpsd_plan(1000, 1, [], [], [], 0, 'FrequencyRange', [0.4 0.6]), 'zumka:lpsd_plan:badRange', 'fs/2 = 0.5 Hz'
  @() zumka_lpsd_plan(1000, 1, [], [], [], 0, 'Range', [0.1 0.2]), 'zumka:lpsd_plan:usage', '''FrequencyRange'', [fmin fmax]'
};
for k = 1:size(R2, 1)
  [call, id, text] = R2{k, :};
  [msg, got] = zt('raised', call);
  zt('check', strcmp(got, id) && ~isempty(strfind(msg, text)), ...
     sprintf('%s: %s (got %s: %s)', func2str(call), id, got, msg));
end
% The resemblance names the catalogue window of the samples given.
for name = {'Hanning', 'HFT248D', 'BH92', 'Nuttall4'}
  w = [];
  evalc('w = zumka_specwin(name{1}, 777);');
  [msg, got] = zt('raised', @() zumka_lpsd(x, fs, w.win, q{:}));
  zt('check', strcmp(got, 'zumka:lpsd:badWindow') && ~isempty(strfind(msg, ['closest to ''' name{1} ''''])), ...
     sprintf('the samples of %s: named (%s)', name{1}, msg));
end
zt('end');
