function S = zumka_lpsd_open(fs, nx, varargin)
% ZUMKA_LPSD_OPEN  A spectrum estimate fed in blocks: the state for a record
% of about nx samples, before any data.
%
%   S = zumka_lpsd_open(fs, nx)
%   S = zumka_lpsd_open(fs, nx, win, Jdes, Kdes, Kmin)
%   S = zumka_lpsd_open(..., 'Overlap', ov, 'Fast', tf, 'Threads', n, ...
%                       'NumChannels', C, 'Cross', tf, 'Start', n0)
%   S = zumka_lpsd_feed(S, block);  ...            % consecutive blocks
%   [Pxx, f, P, enbw, stats] = zumka_lpsd_result(S)
%   S = zumka_lpsd_merge(S1, S2)                   % adjacent stretches
%
% Example: a record read from a file 2^20 samples at a time.
%   S = zumka_lpsd_open(1000, nx, 'Hanning', 500);
%   fid = fopen('record.f64', 'r');
%   while true
%     block = fread(fid, 2^20, 'double');
%     if isempty(block), break; end
%     S = zumka_lpsd_feed(S, block);
%   end
%   fclose(fid);
%   [Pxx, f] = zumka_lpsd_result(S);
%
% The plan is that of zumka_lpsd for nx samples (zumka_lpsd_plan with the
% same win, Jdes, Kdes, Kmin, 'Overlap', 'FrequencyRange' or
% 'Frequencies'), fixed here: nx is the length the plan is made for, not a
% limit. The record may end earlier or run on, and a frequency counts the
% segments that are complete in what has been fed. S is a structure of
% plain values, so `save` and `load` keep it. It holds the plan and, per
% frequency (and channel pair), the sums of the completed segments and the
% running sums of the segments in progress, and no copy of the data.
%
% Fed the whole record in blocks of any size, from one sample to all of
% it, zumka_lpsd_result gives the bits of zumka_lpsd(x, fs, win, Jdes,
% Kdes, Kmin, 'Prewhiten', 0, ...) with the same options (the default
% detrending, each segment's mean fitted with the window's weights, or
% 'Detrend', 'none'), for every block size and thread count.
%
% Options (as zumka_lpsd unless said):
%   'Overlap'     percent, or 'rov' (default): the window's recommended
%                 overlap.
%   'Fast', 'Threads', 'Confidence', 'Window', 'Jdes', 'Kdes', 'Kmin',
%   'FrequencyRange', 'Frequencies'
%                 as zumka_lpsd.
%   'NumChannels' C (default 1): blocks of C columns, one per channel.
%   'Cross'       true: the cross-spectra of every pair of the C channels
%                 (zumka_lcsd_result); false (default): each channel's own
%                 spectrum.
%   'Start'       the record's sample at which this state starts (default
%                 0). A state of a later stretch merges with the state of
%                 the stretch before it (zumka_lpsd_merge), so that a long
%                 record can be worked in pieces on several processes or
%                 machines (with either detrending: a segment cut by the
%                 start takes the first sample this state sees as its
%                 reference, and the merge moves it to the earlier one's).
%   'KernelMemory' megabytes (default 0) of the window and kernels of the
%                 shortest segments kept in S.kernels, so that a feed does
%                 not make them again (the same bits). Measured, they save
%                 no time at blocks of 2^14 samples or more and cost their
%                 memory twice while they are made; they may help blocks of
%                 a few samples. `save` keeps them too; clear S.kernels
%                 (S.kernels = []) to save less: feeds then make them.
%   'Detrend'     'mean' (default, with 'TrendFit', 'taper': each
%                 segment's mean fitted with the window's weights, summed
%                 from its first sample on) or 'none'. A plain mean or a
%                 line needs all of a segment's samples before its sums
%                 (zumka:lpsd_open:badDetrend); prewhitening and 'Average',
%                 'median' are refused for the same reason. States of
%                 either detrending start anywhere and merge.
%
% Errors: zumka:lpsd_open:<what>, as zumka_lpsd (badFs, badOverlap, ...),
% and badLength (nx not a whole number of at least 2), badDetrend,
% badAverage, badChannels, badStart, badKernelMemory.
%
% See also zumka_lpsd_feed, zumka_lpsd_result, zumka_lpsd_merge,
% zumka_lcsd_result, zumka_lpsd.
  if nargin < 2
    error('zumka:lpsd_open:usage', 'zumka_lpsd_open: usage S = zumka_lpsd_open(fs, nx, win, Jdes, Kdes, Kmin, ''Overlap'', ov, ...)');
  end
  if ~isnumeric(nx) || ~isreal(nx) || ~isscalar(nx) || ~(nx >= 2) || nx ~= fix(nx) || ~isfinite(nx)
    error('zumka:lpsd_open:badLength', ...
          'zumka_lpsd_open: nx must be the record''s length the plan is made for, a whole number of at least 2');
  end
  S = lpsd_stream_open(fs, double(nx), varargin);
end

%!test
%! % Fed in blocks of random sizes: the bits of the one-call estimate.
%! randn('state', 1); x = randn(6000, 1); fs = 100;
%! S = zumka_lpsd_open(fs, numel(x), 'Hanning', 40);
%! k = 0; rand('state', 2);
%! while k < numel(x)
%!   nb = min(numel(x) - k, 1 + floor(900 * rand));
%!   S = zumka_lpsd_feed(S, x(k + (1:nb)));
%!   k = k + nb;
%! end
%! [Pxx, f] = zumka_lpsd_result(S);
%! [Px, fx] = zumka_lpsd(x, fs, 'Hanning', 40, 'Prewhiten', 0, 'Progress', false);
%! assert(isequal(Pxx, Px) && isequal(f, fx));
%!error id=zumka:lpsd_open:badDetrend zumka_lpsd_open(100, 1000, 'Detrend', 'linear')
%!error id=zumka:lpsd_open:badStart zumka_lpsd_open(100, 1000, 'Start', -10)
%!error id=zumka:lpsd_open:badLength zumka_lpsd_open(100, 1.5)
