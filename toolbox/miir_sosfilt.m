function varargout = miir_sosfilt(F, x, varargin)
% MIIR_SOSFILT  Filter through second-order sections in series, block by block, quietly.
%
%   [y, F] = miir_sosfilt(F, x)
%   [y, F] = miir_sosfilt(F, x, dim)
%   [F, y] = miir_sosfilt(F, x, ..., 'Order', 'Fy')   % the former order
%
% F is a 1 x K array of miir_filter structures (miir_from_sos) or a single
% structure (miir_from_tf); x a real vector, or a matrix with one channel
% per column.  x runs through F(1), its output through F(2), and so on,
% each section with miir_filter continuing its own histories; y is the
% output of the last section and F comes back with every section's
% histories brought up to date: y first and the state second, as
% [y, zf] = filter(b, a, x, zi).  Passing F into the next call continues the
% stream: a record filtered in blocks of any sizes gives, bit for bit, what
% one call gives.  Nothing is printed (miir_filter's "*** input data size"
% lines are not shown).
%
% Shapes:
%   - a vector x (row or column) is one channel and y a numel(x) x 1
%     column; F comes back 1 x K;
%   - an nx x C matrix x is C channels, one per column; y is nx x C, column
%     c exactly what x(:, c) alone gives, and F comes back C x K: row c holds
%     the K sections of channel c (F(c, :) is a valid F for x(:, c) alone).
%     A 1 x K F starts every channel from its histories; a C x K F (from an
%     earlier call) continues each channel's stream.  The rows of F are
%     always channels: the sections of one channel are a row;
%   - a matrix with more columns than rows is refused (channelsInRows): its
%     channels look like rows.  Pass x.' or give dim;
%   - dim = 1 takes the columns as the channels whatever the shape (needed
%     for short blocks of many channels), dim = 2 the rows; y then has the
%     size of x.
%
% Each call costs about 0.15 ms beyond the filtering itself
% (see doc/speed.md); for small blocks prefer larger ones.
%
% Changed: earlier releases returned [F, y].  A call still written
% [F, y] = miir_sosfilt(F, x) puts y in F, and the next call that gets it
% as F is refused (zumka:miir_sosfilt:outputOrder, the message tells what
% changed); 'Order', 'Fy' returns [F, y] as before.
%
% Refused, with identifiers zumka:miir_sosfilt:<what>: F not a non-empty
% structure array with the 8 filter fields (badFilter; a K x 6 matrix is
% told to go through miir_from_sos), a numeric F (outputOrder: most likely
% the y of a call in the former order), F second and x first
% (argumentOrder), x not a real numeric vector or matrix or sparse (badX),
% a matrix with more columns than rows without dim (channelsInRows), a
% C x K F for a number of channels other than C (channelMismatch), dim not
% 1 or 2 (badDim), a bad 'Order' (badOrder, badOption), and the refusals
% of miir_filter for a section (badSection: the message names the section,
% and the channel of a matrix).
%
% Example:
%   [z, p, k] = butter(10, [0.1 0.2]);   % octave-signal; 20 poles
%   p = cplxpair(p);
%   sos = zeros(10, 6);
%   for s = 1:10
%     sos(s, :) = [poly([1 -1]), real(poly(p(2*s-1:2*s)))];
%   end
%   F = miir_from_sos(sos, k);
%   x = randn(1e5, 1);
%   [y1, G] = miir_sosfilt(F, x(1:50000));
%   [y2, G] = miir_sosfilt(G, x(50001:end));  % continues the stream
%   X = randn(1e5, 8);                        % 8 channels, one per column
%   [Y, G8] = miir_sosfilt(F, X);             % Y is 1e5 x 8, G8 8 x 10
%   [Yb, G8] = miir_sosfilt(G8, randn(4, 8), 1);  % a short block: give dim
%
% See also MIIR_FROM_SOS, MIIR_SOSFILTFILT, MIIR_FILTER, MIIR_FROM_TF, SOSFILT.

  me = 'miir_sosfilt';
  if nargin < 2
    error('zumka:miir_sosfilt:usage', 'miir_sosfilt: usage [y, F] = miir_sosfilt(F, x, dim, ''Order'', ''yF'')');
  end
  try
    [F, X, shape, order] = miir_channels(F, x, varargin, me);
    nonfinite_warning(F, X, me);
    [F, y] = miir_cascade(F, X, me);
    varargout = miir_outputs(F, y, shape, order);
  catch err
    if any(strcmp(err.identifier, {'Octave:bad-alloc', 'MATLAB:nomem'}))
      error('zumka:miir_sosfilt:outOfMemory', ...
            'miir_sosfilt: out of memory filtering x of %d values (%.3g GB for the input and as much for each copy)', ...
            numel(x), 8 * numel(x) / 1e9);
    end
    rethrow(err);
  end
end


function nonfinite_warning(F, X, me)
  % NaN or Inf entering a stream: the recursion carries it into this
  % output from there on and, through the histories, into every later
  % block (as Octave's filter does).  Said once, in the block where it
  % enters; a stream whose histories already hold it says nothing more.
  if isfinite(sum(X(:)))
    return;
  end
  for c = 1:size(X, 2)
    h = [F(c, :).histin, F(c, :).histout];
    if ~all(isfinite(h(:)))
      continue;               % already carried from an earlier block
    end
    i = find(~isfinite(X(:, c)), 1);
    if ~isempty(i)
      warning(['zumka:' me ':nonFinite'], ...
              ['%s: x holds %s at sample %d of channel %d: that output and every later one ' ...
               'of the stream are NaN (its histories carry it into the next blocks)'], ...
              me, num2str(X(i, c)), i, c);
      return;
    end
  end
end

%!test
%! % Blocks continue where the last one ended.
%! sos = [0.2 0.3 0 1 -0.4 0; 1 0.5 0.25 1 -0.2 0.1]; x = sin(0.1 * (1:600))';
%! y = miir_sosfilt(miir_from_sos(sos, 0.5), x);
%! [y1, G] = miir_sosfilt(miir_from_sos(sos, 0.5), x(1:250));
%! y2 = miir_sosfilt(G, x(251:end));
%! assert([y1; y2], y, 1e-13);
%!test
%! % Columns are channels; the former order on request.
%! sos = [0.2 0.3 0 1 -0.4 0; 1 0.5 0.25 1 -0.2 0.1]; X = [sin(1:300)', cos(1:300)'];
%! [Y, G] = miir_sosfilt(miir_from_sos(sos), X);
%! assert(size(G), [2 2]);
%! assert(Y(:, 2), miir_sosfilt(miir_from_sos(sos), X(:, 2)));
%! [G1, y1] = miir_sosfilt(miir_from_sos(sos), X(:, 1), 'Order', 'Fy');
%! assert(y1, Y(:, 1)); assert(G1, G(1, :));
%!error id=zumka:miir_sosfilt:usage miir_sosfilt()
%!error id=zumka:miir_sosfilt:usage miir_sosfilt(1)
%!error id=zumka:miir_sosfilt:outputOrder miir_sosfilt(ones(5, 1), ones(5, 1))
%!error id=zumka:miir_sosfilt:channelsInRows miir_sosfilt(miir_from_sos([1 0 0 1 0 0]), ones(2, 5))
%!test
%! % NaN entering a stream: one warning in that block, none after it.
%! F = miir_from_sos([1 2 1 1 -0.5 0.1]);
%! x = ones(20, 1); x(5) = NaN;
%! warning('off', 'zumka:miir_sosfilt:nonFinite', 'local');
%! lastwarn('');
%! warning('on', 'zumka:miir_sosfilt:nonFinite', 'local');
%! [y, F] = miir_sosfilt(F, x);
%! [~, id] = lastwarn();
%! assert(id, 'zumka:miir_sosfilt:nonFinite');
%! assert(all(isfinite(y(1:4))) && all(isnan(y(5:end))));
%! lastwarn('');
%! [y2, F] = miir_sosfilt(F, ones(10, 1));
%! [~, id] = lastwarn();
%! assert(isempty(id));
%! assert(all(isnan(y2)));
