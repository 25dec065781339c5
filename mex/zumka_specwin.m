function varargout = zumka_specwin(varargin)
% ZUMKA_SPECWIN  Spectral windows: catalogue windows, flat-top and Kaiser designs (plug-in).
%
%   types = zumka_specwin()
%   win   = zumka_specwin(type, nfft)
%   win   = zumka_specwin('Kaiser', nfft, psll)
%   win   = zumka_specwin('Flattop', nfft, psll)
%
%   types = zumka_specwin() returns the 31 catalogue names as a 31 x 11
%   char matrix, one name per row, padded with blanks.
%
%   win = zumka_specwin(type, nfft) makes the window type with nfft samples
%   (nfft truncated toward zero; 10.9 gives 10).  type is a catalogue name
%   (exact, case-sensitive: 'Hanning', 'BH92', 'HFT248D', ...), 'Kaiser'
%   or 'Flattop'; these two take the level psll = 120 dB.
%   'Kaiser' designs a Kaiser window for a peak sidelobe level psll from
%   25 to 250 dB; 'Flattop' takes the first flat-top window of the
%   catalogue (HFT90D, HFT116D, HFT144D, ... HFT248D) whose sidelobe level
%   lies above psll (HFT144D at 120).
%
%   Any other name ('hann', 'hanning', 'kaiser', ...) gives the flat-top
%   window HFT90D, as the plug-in always has, and warns once per call
%   (identifier zumka:specwin:unknownName) naming the window it chose and
%   the closest catalogue names.  The M functions that take a window name
%   (zumka_lpsd) refuse such a name instead (zumka_check_window).
%
%   The windows are periodic (DFT-even): sample j at z = j/nfft.  win is a
%   1 x 1 structure with the fields, in this order:
%     name      the window's name: a catalogue name or 'Kaiser'
%     alpha     the Kaiser parameter (0 for a catalogue window)
%     psll      peak sidelobe level in dB: the catalogue figure (rounded to
%               0.1 dB), or the requested level of a Kaiser window
%     rov       recommended overlap in percent
%     nenbw     normalised equivalent noise bandwidth in bins, measured from
%               the samples: nfft*ws2/ws^2
%     w3db      the width in bins where the amplitude response is 3 dB down
%     flatness  the largest deviation of the amplitude response within the
%               bin (up to half a bin from its centre), in dB
%     ws, ws2   the sum of the samples and the sum of their squares
%     nfft      the number of samples
%     win       the samples, a 1 x nfft row
%
%   The plug-in prints a "* " line for each input it reads and one for the
%   result; wrap a call in evalc to silence it.  Wrong counts of inputs or
%   outputs print the usage text and end with "### incorrect usage".
%
%   Example:
%     w = zumka_specwin('Hanning', 4);      % w.win = [0 0.5 1 0.5]
%     k = zumka_specwin('Kaiser', 1024, 150);
%     plot(k.win);
%
%   See also ZUMKA_LPSD, ZUMKA_LPSD_CORE, ZUMKA_CHECK_WINDOW.

% This file documents the plug-in of the same name, which the build places
% beside it; in the same folder the plug-in is the one that runs.
  error('zumka:specwin:notBuilt', ...
        'zumka_specwin: the plug-in zumka_specwin is not built in this folder; run zumka_build');
end
