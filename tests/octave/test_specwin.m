% What an Octave user sees of zumka_specwin.
zt('begin', 'zumka_specwin');

% The name list.
t = zumka_specwin();
zt('check', ischar(t) && isequal(size(t), [31 11]), 'name matrix is 31 x 11');
zt('check', strcmp(t(1, :), 'Rectangular'), 'first name');
zt('check', strcmp(t(4, :), 'Hanning    '), 'Hanning padded with blanks');
zt('check', strcmp(t(31, :), 'HFT248D    '), 'last name');

% A catalogue window.
w = zumka_specwin('Hanning', 4);
fields = {'name'; 'alpha'; 'psll'; 'rov'; 'nenbw'; 'w3db'; 'flatness'; 'ws'; 'ws2'; 'nfft'; 'win'};
zt('check', isstruct(w) && isequal(size(w), [1 1]) && isequal(fieldnames(w), fields), '11 fields in order');
zt('check', strcmp(w.name, 'Hanning') && w.alpha == 0 && w.nfft == 4, 'name, alpha, nfft');
zt('check', isequal(size(w.win), [1 4]) && max(abs(w.win - [0 0.5 1 0.5])) < 1e-15, 'Hanning samples');
zt('check', abs(w.ws - 2) < 1e-15 && abs(w.ws2 - 1.5) < 1e-15 && abs(w.nenbw - 1.5) < 1e-15, 'sums and nenbw');
zt('check', w.psll == 31.5 && w.rov == 50 && w.w3db == 1.4382 && w.flatness == -1.4236, 'catalogue figures');

r = zumka_specwin('Rectangular', 5);
zt('check', isequal(r.win, ones(1, 5)) && r.ws == 5 && r.ws2 == 5 && r.nenbw == 1, 'Rectangular');

% Flat-top and Kaiser requests.
out = zt('console', @() zumka_specwin('Flattop', 256));
zt('check', ~isempty(strfind(out, '* psll: 120 [DEFAULT]')), 'default level line');
f = zumka_specwin('Flattop', 256);
zt('check', strcmp(f.name, 'HFT144D') && f.psll == 144.1, 'Flattop at the default level');
k = zumka_specwin('Kaiser', 1024, 150);
zt('check', strcmp(k.name, 'Kaiser') && k.psll == 150 && k.alpha > 1 && k.win(513) == 1, 'Kaiser window');
% A name outside the catalogue keeps the flat-top choice, and says so once.
unknown = {'kaiser', 'Kaiser'; 'hann', 'Hanning'; 'HANNING', 'Hanning'; 'hanning', 'Hanning'; ...
           'flattop', 'Flattop'; 'hft248', 'HFT248D'};
for u = 1:size(unknown, 1)
  lastwarn('', '');
  out = zt('console', @() zumka_specwin(unknown{u, 1}, 16));
  w = zumka_specwin(unknown{u, 1}, 16);
  [msg, id] = lastwarn();
  zt('check', strcmp(w.name, 'HFT90D'), sprintf('%s still gives HFT90D', unknown{u, 1}));
  zt('check', numel(strfind(out, 'warning: zumka_specwin: ')) == 1, sprintf('%s: one warning per call', unknown{u, 1}));
  zt('check', strcmp(id, 'zumka:specwin:unknownName') && ...
    ~isempty(strfind(msg, 'HFT90D')) && ~isempty(strfind(msg, ['''' unknown{u, 2} ''''])), ...
    sprintf('%s: the warning names HFT90D and %s (%s)', unknown{u, 1}, unknown{u, 2}, msg));
end
for known = {'Flattop', 'Kaiser', 'Hanning', 'HFT248D'}
  out = zt('console', @() zumka_specwin(known{1}, 16));
  zt('check', isempty(strfind(out, 'warning')), sprintf('%s does not warn', known{1}));
end
zt('check', zumka_specwin('Hanning', 10.9).nfft == 10, 'nfft truncated');
out = zt('console', @() zumka_specwin('Hanning', 8, 100));
zt('check', isempty(strfind(out, 'psll')), 'third input ignored for a catalogue window');
out = zt('console', @() zumka_specwin('Kaiser', 8, 100, 0));
zt('check', ~isempty(strfind(out, '* psll: 120 [DEFAULT]')), 'four inputs take the default level');
out = zt('console', @() zumka_specwin('Hanning', 4));
zt('check', strcmp(out, sprintf('* window type: Hanning\n* nfft: 4\n* got 0 from makewin()\n')), 'console lines');

% Against Octave's own arithmetic: a periodic Hann window.
n = 1000;
h = zumka_specwin('Hanning', n);
zt('check', max(abs(h.win - (0.5 - 0.5 * cos(2 * pi * (0:n-1) / n)))) < 1e-15, 'Hanning against cos');

% Errors.
usage = '### incorrect usage';
zt('error', @() zumka_specwin('Hanning'), usage, 'one input');
zt('check', ~isempty(strfind(evalc('try, zumka_specwin(''x''); catch, end'), 'Standard windows:')), 'usage text printed');
msg = '';
try
  [a, b] = zumka_specwin('Hanning', 8);
catch err
  msg = err.message;
end
zt('check', ~isempty(regexp(msg, '### incorrect usage$', 'once')), 'two outputs');
msg = '';
try
  zumka_specwin('Hanning', 8);
catch err
  msg = err.message;
end
zt('check', ~isempty(regexp(msg, '### incorrect usage$', 'once')), 'no output');
zt('error', @() zumka_specwin('Kaiser', 64, 20), '### Error creating window. Call to set_window failed.', 'Kaiser level 20');
zt('error', @() zumka_specwin('Flattop', 64, 250), '### Error creating window. Call to set_window failed.', 'Flattop level 250');
zt('error', @() zumka_specwin('Kaiser', 64, NaN), '### Error creating window. Call to set_window failed.', 'NaN level');
zt('error', @() zumka_specwin(3, 64), '### the window type must be a string.', 'numeric type');
zt('error', @() zumka_specwin({'Hanning'}, 64), '### the window type must be a string.', 'cell type');
zt('error', @() zumka_specwin('Hanning', []), '### nfft must be a number.', 'empty nfft');
zt('error', @() zumka_specwin('Hanning', '8'), '### nfft must be a number.', 'string nfft');
zt('error', @() zumka_specwin('Kaiser', 8, []), '### psll must be a number.', 'empty level');
range = '### nfft must be a finite number from 1 to 2147483647.';
zt('error', @() zumka_specwin('Hanning', 0), range, 'nfft 0');
zt('error', @() zumka_specwin('Hanning', -3.7), range, 'negative nfft');
zt('error', @() zumka_specwin('Hanning', NaN), range, 'NaN nfft');
zt('error', @() zumka_specwin('Hanning', Inf), range, 'Inf nfft');
zt('error', @() zumka_specwin('Hanning', 3e9), range, 'nfft beyond 32 bits');

zt('end');
