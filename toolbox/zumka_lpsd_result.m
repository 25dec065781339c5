function [Pxx, f, P, enbw, stats] = zumka_lpsd_result(S)
% ZUMKA_LPSD_RESULT  The spectrum of what a state has been fed.
%
%   [Pxx, f, P, enbw, stats] = zumka_lpsd_result(S)
%
% The outputs of zumka_lpsd for the samples fed to S so far: Pxx and P
% (Jdes x C for NumChannels C), f, enbw, and stats with nav, dof, ci,
% detrend ('mean' or 'none'), overlap, window, confidence and fed (the
% samples fed).
% A frequency whose first segment is not complete yet has NaN in Pxx, P
% and ci and 0 in nav. Fed the whole record, it gives the bits of
% zumka_lpsd(x, fs, ..., 'Prewhiten', 0) with the same plan and options
% (the default detrending, each segment's mean fitted with the window's
% weights, or 'Detrend', 'none'). A state opened with 'Cross', true gives each channel's
% own spectrum here (zumka_lcsd_result gives the cross-spectra).
%
% Example:
%   S = zumka_lpsd_open(100, 1e4, 'Hanning', 50);
%   S = zumka_lpsd_feed(S, randn(1e4, 1));
%   [Pxx, f, ~, ~, st] = zumka_lpsd_result(S);
%   loglog(f, Pxx, f, st.ci, ':')
%
% See also zumka_lpsd_open, zumka_lpsd_feed, zumka_lpsd_merge.
  lpsd_stream_check('lpsd_result', S, 'S');
  [P, Pxx, enbw, nav, Pr, Pxxr] = lpsd_stream_result('lpsd_result', S);
  if S.channels > 1
    C = S.channels;
    if S.cross
      % the diagonal of the full results
      nf = numel(S.f);
      d = (0:C - 1) * (C + 1);
      P = reshape(Pr, nf, C * C); P = real(P(:, d + 1));
      Pxx = reshape(Pxxr, nf, C * C); Pxx = real(Pxx(:, d + 1));
    end
  end
  f = S.f;
  if nargout >= 5
    used = struct('overlap', S.overlap, 'win', S.win, 'm', S.m, ...
                  'dof_detrend', 3 * S.core.detrend, 'average', 'mean');
    nu = lpsd_plan_dof(S.L, max(nav, 1), used);
    nu(nav == 0) = NaN;
    [lo, hi] = lpsd_ci(Pxx, nu, S.confidence);
    stats = struct('nav', nav, 'dof', nu, 'ci', permute(cat(3, lo, hi), [1 3 2]), ...
                   'detrend', S.detrend, 'overlap', S.overlap, 'window', S.window, ...
                   'confidence', S.confidence, 'fed', S.fed);
  end
end

%!test
%! % Before any frequency's segment is complete: NaN and no averages.
%! S = zumka_lpsd_open(100, 1000, 'Hanning', 20);
%! S = zumka_lpsd_feed(S, randn(100, 1));
%! [Pxx, f, P, enbw, st] = zumka_lpsd_result(S);
%! long = st.nav == 0;
%! assert(any(long) && all(isnan(Pxx(long))) && all(isfinite(Pxx(~long))) && st.fed == 100);
