function S = zumka_lpsd_merge(S1, S2)
% ZUMKA_LPSD_MERGE  The state of two adjacent stretches of one record.
%
%   S = zumka_lpsd_merge(S1, S2)
%
% S1 and S2 are states of the same plan and options (zumka_lpsd_open),
% S2 opened with 'Start' at the sample where S1's stretch ends, so that
% the stretches can be fed on different processes or machines. S is the
% state of both: the segments cut by the seam are completed from their two
% parts (with the default detrending, S2's part moved from its reference,
% the first sample it saw of the segment, to S1's), and S can be fed on
% and merged again. The result of a merged state lies within rounding of
% the one-call estimate (1e-14 of the channels' scale on the tests'
% records; the sums of S2's segments are added to S1's as a whole), and is
% the same for the same split on every run.
%
% Example:
%   x = randn(1e5, 1);
%   A = zumka_lpsd_feed(zumka_lpsd_open(100, 1e5), x(1:40000));
%   B = zumka_lpsd_feed(zumka_lpsd_open(100, 1e5, 'Start', 40000), x(40001:end));
%   Pxx = zumka_lpsd_result(zumka_lpsd_merge(A, B));
%
% Errors: zumka:lpsd_merge:badState (not states, of different plans, or
% S2 not starting where S1 ends).
%
% See also zumka_lpsd_open, zumka_lpsd_feed, zumka_lpsd_result.
  lpsd_stream_check('lpsd_merge', S1, 'S1');
  lpsd_stream_check('lpsd_merge', S2, 'S2');
  if S1.start + S1.fed ~= S2.start
    error('zumka:lpsd_merge:badState', ...
          'zumka_lpsd_merge: S2 starts at sample %d, but S1''s stretch ends at sample %d (open S2 with ''Start'', %d)', ...
          S2.start, S1.start + S1.fed, S1.start + S1.fed);
  end
  if S1.core.detrend ~= S2.core.detrend
    error('zumka:lpsd_merge:badState', ...
          'zumka_lpsd_merge: S1 and S2 were opened with different detrending (''%s'' and ''%s'')', ...
          S1.detrend, S2.detrend);
  end
  try
    state = lpsd_stream_core(S1, 'stream_merge', S1.state, S2.state);
  catch err
    error(regexprep(err.identifier, '^zumka:l[pc]sd_core:', 'zumka:lpsd_merge:'), '%s', ...
          regexprep(err.message, '^zumka_l[pc]sd_core: ### ', 'zumka_lpsd_merge: '));
  end
  S = S1;
  S.state = state;
  S.fed = S1.fed + S2.fed;
end

%!test
%! % Two stretches merged: within 1e-14 of the whole record's estimate.
%! randn('state', 4); x = randn(5000, 1);
%! o = {'Hanning', 30, 'Detrend', 'none'};
%! A = zumka_lpsd_feed(zumka_lpsd_open(10, 5000, o{:}), x(1:1700));
%! B = zumka_lpsd_feed(zumka_lpsd_open(10, 5000, o{:}, 'Start', 1700), x(1701:end));
%! W = zumka_lpsd_feed(zumka_lpsd_open(10, 5000, o{:}), x);
%! [Pm, f, ~, ~, sm] = zumka_lpsd_result(zumka_lpsd_merge(A, B));
%! [Pw, ~, ~, ~, sw] = zumka_lpsd_result(W);
%! assert(max(abs(Pm ./ Pw - 1)) < 1e-14 && isequal(sm.nav, sw.nav));
%!error id=zumka:lpsd_merge:badState zumka_lpsd_merge(zumka_lpsd_open(10, 100, 'Detrend', 'none'), zumka_lpsd_open(10, 100, 'Detrend', 'none', 'Start', 5))
