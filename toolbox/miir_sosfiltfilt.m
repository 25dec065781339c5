function varargout = miir_sosfiltfilt(F, x, varargin)
% MIIR_SOSFILTFILT  Zero-phase filtering through second-order sections in series.
%
%   [y, F] = miir_sosfiltfilt(F, x)
%   [y, F] = miir_sosfiltfilt(F, x, dim)
%   [F, y] = miir_sosfiltfilt(F, x, ..., 'Order', 'Fy')   % the former order
%
% F as for miir_sosfilt (miir_from_sos, or one structure of miir_from_tf);
% x a real vector (y a numel(x) x 1 column) or a matrix with one channel per
% column (y of its size, F coming back C x K, row c the sections of channel
% c), with the shapes, dim and refusals of miir_sosfilt.  x runs forwards
% through the cascade (miir_sosfilt), the reversed output backwards through
% it again, and the result is reversed: the phase shifts cancel and the
% magnitude response is squared.  Every column gives exactly what it gives
% alone.
%
% The state rule is that of miir_filtfilt, section by section: the forward
% pass continues each section's histories in F, the backward pass starts
% each section from the state its forward pass ended in, and F comes back
% holding the backward pass's state.  With one section this is miir_filtfilt
% bit for bit.  Compared with octave-signal's filtfilt (which pads the edges
% and sets initial conditions) the first and last few time constants of the
% filter differ; in between the two agree.  Start every record from rest
% (a new miir_from_sos) for repeatable results: a structure left over from
% streaming or an earlier call changes them, and block-wise calls do not
% continue a stream.  Nothing is printed.
%
% Changed: earlier releases returned [F, y]; [~, y] = ... of the
% former order now leaves the structure in y.  'Order', 'Fy' returns [F, y]
% as before; a numeric F is refused (zumka:miir_sosfiltfilt:outputOrder).
%
% Refused: as miir_sosfilt (identifiers zumka:miir_sosfiltfilt:<what>).
%
% Example:
%   [z, p, k] = butter(6, 0.05);         % octave-signal
%   p = cplxpair(p);
%   sos = zeros(3, 6);
%   for s = 1:3
%     sos(s, :) = [poly(z(2*s-1:2*s)), real(poly(p(2*s-1:2*s)))];
%   end
%   x = cumsum(randn(1e4, 1));
%   y = miir_sosfiltfilt(miir_from_sos(sos, k), x);
%   plot([x y]);
%   Y = miir_sosfiltfilt(miir_from_sos(sos, k), cumsum(randn(1e4, 3)));  % 3 channels
%
% See also MIIR_SOSFILT, MIIR_FILTFILT, MIIR_FROM_SOS, FILTFILT.

  me = 'miir_sosfiltfilt';
  if nargin < 2
    error('zumka:miir_sosfiltfilt:usage', 'miir_sosfiltfilt: usage [y, F] = miir_sosfiltfilt(F, x, dim, ''Order'', ''yF'')');
  end
  [F, X, shape, order] = miir_channels(F, x, varargin, me);
  [F, y] = miir_cascade(F, X, me);
  [F, y] = miir_cascade(F, flipud(y), me);
  y = flipud(y);
  varargout = miir_outputs(F, y, shape, order);
end

%!test
%! % Forward and backward: no phase shift, so a symmetric input stays symmetric.
%! sos = [0.2 0.3 0 1 -0.4 0; 1 0.5 0.25 1 -0.2 0.1];
%! x = [zeros(100, 1); 1; zeros(100, 1)];
%! y = miir_sosfiltfilt(miir_from_sos(sos), x);
%! assert(size(y), size(x));
%! assert(y, flipud(y), 1e-12 * max(abs(y)));
%! Y = miir_sosfiltfilt(miir_from_sos(sos), [x, 2 * x]);
%! assert(Y, [y, miir_sosfiltfilt(miir_from_sos(sos), 2 * x)]);
%!error id=zumka:miir_sosfiltfilt:usage miir_sosfiltfilt(1)
%!error id=zumka:miir_sosfiltfilt:badX miir_sosfiltfilt(miir_from_sos([1 0 0 1 0 0]), sparse(ones(5, 1)))
