function zumka()
% ZUMKA  Spectral windows, log-frequency spectra and IIR filtering.
%
% Log-frequency spectra (every frequency with a segment of its own length,
% from 2 fs/nx to fs/2):
%   zumka_lpsd          power spectral density and spectrum, with intervals
%   zumka_lcsd          cross-spectral densities of several channels
%   zumka_ltfe          transfer function estimate, with intervals
%   zumka_lcohere       magnitude-squared coherence, with intervals
%   zumka_lpsd_plan     the frequencies, resolutions and segment lengths
%   zumka_lspecgram     a spectrogram on the same logarithmic axis
%
% Records fed in blocks (larger than memory, live streams, work spread
% over processes):
%   zumka_lpsd_open     the state of an estimate before any data
%   zumka_lpsd_feed     the next block of the record
%   zumka_lpsd_result   the spectra of what has been fed
%   zumka_lcsd_result   the cross-spectra of what has been fed
%   zumka_lpsd_merge    the state of two adjacent stretches
%
% Windows:
%   zumka_window        a catalogue window as a column, with its figures
%   zumka_check_window  refuse a window name outside the catalogue
%   zumka_specwin       the window plug-in (prints its figures)
%
% Filters (in Octave's terms, around the plug-ins miir_filter and
% miir_filtfilt):
%   miir_from_tf        a filter structure from (b, a)
%   miir_from_sos       second-order sections from an sos matrix
%   miir_sosfilt        sections in series, streaming, many channels
%   miir_sosfiltfilt    zero phase, the edges as filtfilt pads them
%   miir_zi             the state of Octave's filter() for a structure
%
% Plug-ins (compiled; help on each):
%   zumka_specwin, zumka_lpsd_core, zumka_lcsd_core, miir_filter,
%   miir_filtfilt
%
% Building: zumka_build compiles the plug-ins from the sources (not part
% of the installed package).  The tests of the installed package:
% pkg test zumka.
%
% Example:
%   x = randn(1e6, 1);
%   zumka_lpsd(x, 1000)                  % plots the amplitude spectral density
%   [Pxx, f] = zumka_lpsd(x, 1000, 'HFT248D', 300);
%
% See also ZUMKA_LPSD, ZUMKA_WINDOW, MIIR_SOSFILTFILT.

  help('zumka');
end

%!test
%! % Every function beside this one is listed.
%! text = evalc('help zumka');
%! files = dir(fullfile(fileparts(which('zumka')), '*.m'));
%! for k = 1:numel(files)
%!   [~, name] = fileparts(files(k).name);
%!   assert(~isempty(strfind(text, name)), name);
%! end
%!test
%! assert(~isempty(strfind(evalc('zumka()'), 'zumka_lpsd')));
