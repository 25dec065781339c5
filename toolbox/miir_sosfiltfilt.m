function varargout = miir_sosfiltfilt(F, x, varargin)
% MIIR_SOSFILTFILT  Zero-phase filtering through second-order sections in series.
%
%   [y, F] = miir_sosfiltfilt(F, x)
%   [y, F] = miir_sosfiltfilt(F, x, dim)
%   [F, y] = miir_sosfiltfilt(F, x, ..., 'Order', 'Fy')   % the former order
%   y = miir_sosfiltfilt(F, x, ..., 'Padding', 'none')    % no edge padding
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
% The edges, as octave-signal's filtfilt treats them ('Padding', 'odd',
% the default): each channel is extended at both ends by the odd
% reflection of its 3 * order samples next to the edge (2 x(1) - x(k+1)
% before the start, 2 x(end) - x(end-k) after the end; order the sum of
% the sections' orders, ntaps - 1 each, at most numel(x) - 1 samples), and
% each pass starts every section in its steady state for the first sample
% it filters: the state it would be in after that sample forever (a
% section of infinite gain at DC, and every section of its channel, from
% rest).  The padding is cut off again, so an offset or a drift passes
% through without the start-up transients of filtering from rest: the
% result is that of filtfilt(b, a, x) for the same filter, to rounding,
% edges included, and it does not depend on the histories F comes with.
%
% 'Padding', 'none' is the plain forward-backward pass of miir_filtfilt,
% section by section, bit for bit as in earlier releases: the forward pass
% continues each section's histories in F, the backward pass starts each
% section from the state its forward pass ended in (with one section this
% is miir_filtfilt bit for bit), and a record started from rest has
% start-up transients over the filter's first and last few time
% constants.  With either padding F comes back holding the backward pass's
% state, and block-wise calls do not continue a stream.  Nothing is
% printed.
%
% Changed: earlier releases returned [F, y]; [~, y] = ... of the
% former order now leaves the structure in y.  'Order', 'Fy' returns [F, y]
% as before; a numeric F is refused (zumka:miir_sosfiltfilt:outputOrder).
%
% Refused: as miir_sosfilt (identifiers zumka:miir_sosfiltfilt:<what>); a
% 'Padding' other than 'odd' or 'none' (badPadding).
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
  [F, X, shape, order, opts] = miir_channels(F, x, varargin, me, {'padding', 'odd'});
  padding = opts.padding;
  if ~ischar(padding) || ~any(strcmpi(padding, {'odd', 'none'}))
    error('zumka:miir_sosfiltfilt:badPadding', ...
          'miir_sosfiltfilt: ''Padding'' must be ''odd'' (the odd reflection at both edges and steady-state starts, as filtfilt) or ''none'' (the plain forward-backward pass)');
  end
  n = size(X, 1);
  if strcmpi(padding, 'none') || n == 0 || size(X, 2) == 0
    [F, y] = miir_cascade(F, X, me);
    [F, y] = miir_cascade(F, flipud(y), me);
    y = flipud(y);
  else
    m = min(3 * sum([F(1, :).ntaps] - 1), n - 1);
    Xp = [2 * X(1, :) - X(m+1:-1:2, :); X; 2 * X(end, :) - X(end-1:-1:end-m, :)];
    [F, y] = miir_cascade(steady_start(F, Xp(1, :)), Xp, me);
    [F, y] = miir_cascade(steady_start(F, y(end, :)), flipud(y), me);
    y = flipud(y);
    y = y(m+1:m+n, :);
  end
  varargout = miir_outputs(F, y, shape, order);
end

function F = steady_start(F, u)
  % Every section of channel c in the state it reaches after its input has
  % been constant forever, the input of the first section u(c): its input
  % history that value, its output history the value times its gain at DC
  % (gain * sum(a) / sum([1, b(2:end)])), the input of the next section.  A
  % channel with a section of infinite gain at DC starts from rest.
  for c = 1:size(F, 1)
    v = u(c);
    for s = 1:size(F, 2)
      S = F(c, s);
      g = S.gain * sum(S.a) / (1 + sum(S.b(2:end)));
      if ~isfinite(g)
        for t = 1:size(F, 2)
          F(c, t).histin(:) = 0;
          F(c, t).histout(:) = 0;
        end
        break;
      end
      F(c, s).histin(:) = v;
      v = g * v;
      F(c, s).histout(:) = v;
    end
  end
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
