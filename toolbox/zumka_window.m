function [w, info] = zumka_window(win, N)
% ZUMKA_WINDOW  A window of the catalogue as a column vector, printing nothing.
%
%   w = zumka_window(name, N)
%   w = zumka_window({name, psll}, N)
%   [w, info] = zumka_window(...)
%
% The N samples of the window `name` for a segment of N samples, as the
% spectrum functions apply it (sample k = 0 .. N-1 of zumka_specwin's
% window of length N), as an N x 1 column.  Names as the spectrum functions
% take them: a catalogue name of zumka_specwin() (letter case matters),
% 'Kaiser' (120 dB) or 'Flattop' (HFT144D); {'Kaiser', psll} designs a
% Kaiser window for sidelobes psll dB down and {'Flattop', psll} takes the
% catalogue's flat-top with the fewest terms that reaches psll (25 to
% 250 dB).  Unlike zumka_specwin, nothing is printed and a name outside the
% catalogue is an error naming the closest ones (zumka_specwin gives a
% flat-top for it).
%
%   info  the window's figures of merit, the fields of zumka_specwin's
%         structure but its samples: name, alpha, psll (highest sidelobe,
%         dB), rov (recommended overlap, %), nenbw (normalised equivalent
%         noise bandwidth, bins), w3db (3 dB bandwidth, bins), flatness
%         (amplitude flatness, dB), ws = sum(w), ws2 = sum(w.^2), nfft = N.
%
% Example:
%   w = zumka_window('Hanning', 1024);          % like hann(1024, 'periodic')
%   [w, info] = zumka_window({'Kaiser', 150}, 4096);
%   info.nenbw                                  % bins
%
% Errors (identifiers zumka:window:<what>): usage (not two inputs), badN
% (N not a whole number from 1 to 2147483647), unknownWindow and
% windowName (as zumka_check_window), badWindow (a cell that is not
% {name, psll}, or anything else than a name or such a cell), badLevel (a
% level outside 25 to 250 dB, or a flat-top level no catalogue window
% reaches).
%
% See also ZUMKA_SPECWIN, ZUMKA_CHECK_WINDOW, ZUMKA_LPSD.

  if nargin ~= 2
    error('zumka:window:usage', ...
          'zumka_window: usage w = zumka_window(name, N) or zumka_window({name, psll}, N)');
  end
  if ~isnumeric(N) || ~isreal(N) || ~isscalar(N) || ~isfinite(N) || N ~= fix(N) || ...
     N < 1 || N > 2147483647
    error('zumka:window:badN', 'zumka_window: N must be a whole number from 1 to 2147483647');
  end
  psll = [];
  if iscell(win)
    if numel(win) ~= 2 || ~ischar(win{1}) || ~isnumeric(win{2}) || ~isscalar(win{2}) || ...
       ~isreal(win{2})
      error('zumka:window:badWindow', 'zumka_window: a window cell must be {name, psll}');
    end
    psll = double(win{2});
    win = win{1};
  elseif ~ischar(win)
    error('zumka:window:badWindow', 'zumka_window: the window must be a name or {name, psll}');
  end
  name = zumka_check_window(win, 'zumka_window');
  s = [];
  if isempty(psll)
    evalc('s = zumka_specwin(name, double(N));');
  else
    check_window_level('window', name, psll);
    evalc('s = zumka_specwin(name, double(N), psll);');
  end
  w = s.win(:);
  if nargout > 1
    info = rmfield(s, 'win');
  end
end

%!test
%! [w, info] = zumka_window('Hanning', 8);
%! assert(size(w), [8 1]);
%! assert(w, 0.5 - 0.5 * cos(2 * pi * (0:7)' / 8), 1e-15);
%! assert(info.name, 'Hanning');
%! assert(info.nenbw, 1.5, 1e-12);
%! assert(~isfield(info, 'win'));
%!test
%! s = [];
%! evalc('s = zumka_specwin(''HFT248D'', 1000);');
%! assert(isequal(zumka_window('HFT248D', 1000), s.win(:)));
%!test
%! [~, info] = zumka_window({'Kaiser', 150}, 64);
%! assert(abs(info.psll - 150) < 1);
%!test
%! assert(isempty(evalc('w = zumka_window(''BH92'', 100);')));
%!error id=zumka:window:unknownWindow zumka_window('hann', 16)
%!error id=zumka:window:badN zumka_window('Hanning', 0)
%!error id=zumka:window:badN zumka_window('Hanning', 2.5)
%!error id=zumka:window:badLevel zumka_window({'Kaiser', 10}, 16)
%!error id=zumka:window:badWindow zumka_window({'Kaiser'}, 16)
%!error id=zumka:window:badWindow zumka_window(hanning(16), 16)
%!error id=zumka:window:usage zumka_window('Hanning')
