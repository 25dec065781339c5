function [Pxy, f, nav] = zumka_lcsd_result(S)
% ZUMKA_LCSD_RESULT  The cross-spectral densities of what a state of
% several channels has been fed.
%
%   [Pxy, f, nav] = zumka_lcsd_result(S)
%
% S a state of zumka_lpsd_open(..., 'NumChannels', C, 'Cross', true): Pxy
% is Jdes x C x C, element (j, a, b) the density of conj(X_a) .* X_b as
% zumka_lcsd(X, fs, ..., 'Prewhiten', 0) gives it for the samples fed;
% f the frequencies and nav the segments averaged at each (0, with NaN in
% Pxy, where none is complete yet).
%
% Example:
%   S = zumka_lpsd_open(100, 1e4, 'NumChannels', 2, 'Cross', true);
%   S = zumka_lpsd_feed(S, randn(1e4, 2));
%   [Pxy, f] = zumka_lcsd_result(S);
%
% Errors: zumka:lcsd_result:badState (no state, or one of one channel or
% without 'Cross').
%
% See also zumka_lpsd_open, zumka_lpsd_feed, zumka_lpsd_result, zumka_lcsd.
  lpsd_stream_check('lcsd_result', S, 'S');
  if ~S.cross || S.channels < 2
    error('zumka:lcsd_result:badState', ...
          'zumka_lcsd_result: S must be a state of several channels opened with ''Cross'', true');
  end
  [~, Pxy, ~, nav] = lpsd_stream_result('lcsd_result', S);
  f = S.f;
end

%!test
%! % The cross density of two copies of one channel is its density.
%! randn('state', 5); x = randn(4000, 1);
%! S = zumka_lpsd_feed(zumka_lpsd_open(10, 4000, 'Hanning', 20, 'NumChannels', 2, 'Cross', true), [x, x]);
%! Pxy = zumka_lcsd_result(S);
%! Pxx = zumka_lpsd(x, 10, 'Hanning', 20, 'Prewhiten', 0, 'Progress', false);
%! assert(real(Pxy(:, 1, 2)), Pxx, -1e-12);
%!error id=zumka:lcsd_result:badState zumka_lcsd_result(zumka_lpsd_open(10, 100))
