function zi = miir_zi(F)
% MIIR_ZI  Octave filter() state of a miir_filter structure.
%
%   zi = miir_zi(F)
%
% Returns the state of Octave's filter (transposed direct form II) that
% continues the stream of F, so that
%   [F, y1] = miir_filter(F, x1, numel(x1));
%   y2 = filter(gain*a, b, x2, miir_zi(F));
% gives what the next miir_filter call would give, to rounding: here a is
% F.a (the numerator), b is [1, F.b(2:end)] (the denominator, its first
% coefficient taken as 1 as the plug-ins take it) and gain is F.gain.  For
% a structure made by miir_from_tf(b, a), filter(b, a, x2, miir_zi(F)) is
% the same thing.
%
% zi is an (ntaps-1) x 1 column; for a 1 x K structure array (second-order
% sections, miir_from_sos) an (ntaps-1) x K matrix, one column per section.
% For the C x K array of C channels that miir_sosfilt returns for a matrix
% (row c the sections of channel c) it is (ntaps-1) x K x C, zi(:, k, c)
% the state of section k of channel c; with one section (C x 1) it is
% (ntaps-1) x C, the zi of filter(b, a, X, zi) for the channel matrix X.
% The histories are read as the plug-ins read them: histin holds the last
% numel(a)-1 inputs, histout the last ntaps-1 outputs, oldest first.
%
% Refused (zumka:miir_zi:badFilter): anything but a non-empty structure with
% the fields ntaps, a, b, gain, histin and histout of consistent sizes.
%
% Example:
%   [b, a] = butter(3, 0.1);
%   x = randn(2000, 1);
%   F = miir_from_tf(b, a);
%   [F, y1] = miir_filter(F, x(1:1000), 1000);
%   y2 = filter(b, a, x(1001:end), miir_zi(F));
%   max(abs([y1; y2] - filter(b, a, x)))   % rounding only
%
% See also MIIR_FROM_TF, MIIR_FILTER, FILTER.

  if nargin ~= 1 || ~isstruct(F) || isempty(F) || ndims(F) > 2 || ...
     ~all(isfield(F, {'ntaps', 'a', 'b', 'gain', 'histin', 'histout'}))
    error('zumka:miir_zi:badFilter', 'miir_zi: F must be a filter structure (miir_from_tf, miir_from_sos)');
  end
  [C, K] = size(F);
  zi = [];
  for c = 1:C
    for s = 1:K
      zi(:, s, c) = state_of(F(c, s), c, s, [C, K]); %#ok<AGROW>
    end
  end
  if K == 1 && C > 1
    zi = reshape(zi, size(zi, 1), C);   % one section per channel: zi(:, c)
  end
end

function z = state_of(f, c, s, dims)
  where = '';
  if dims(1) > 1
    where = sprintf(' (channel %d, section %d)', c, s);
  elseif dims(2) > 1
    where = sprintf(' (section %d)', s);
  end
  n = double(fix(f.ntaps)) - 1;
  m = numel(f.a);
  ok = isscalar(f.ntaps) && n >= 0 && n < 40 && m >= 1 && m <= n + 1 && numel(f.b) >= n + 1 && ...
       numel(f.histin) >= m - 1 && numel(f.histout) >= n && isscalar(f.gain);
  if ~ok
    error('zumka:miir_zi:badFilter', 'miir_zi: F%s is not a consistent filter structure (ntaps, a, b, histin, histout)', where);
  end
  num = [f.gain * double(f.a(:).'), zeros(1, n + 1 - m)];
  den = [1, double(f.b(2:n + 1))];
  hin = double(f.histin(:).');
  hout = double(f.histout(:).');
  x = [zeros(1, n + 1 - m), hin(1:m - 1)];   % x(-n) .. x(-1): the numerator meets the newest m-1
  y = hout(1:n);                              % y(-n) .. y(-1)
  z = zeros(n, 1);
  for k = 1:n
    for t = 1:n - k + 1                        % x(-t) is x(n + 1 - t)
      z(k) = z(k) + num(k + t) * x(n + 1 - t) - den(k + t) * y(n + 1 - t);
    end
  end
end

%!test
%! % The state after a block continues filter() where the plug-in stopped.
%! b = [0.2 0.3 0.1]; a = [1 -0.4 0.1]; x = sin(1:800)';
%! evalc('[F, y1] = miir_filter(miir_from_tf(b, a), x(1:300), 300);');
%! y2 = filter(b, a, x(301:end), miir_zi(F));
%! assert([y1; y2], filter(b, a, x), 1e-12);
%!test
%! % Channels: the state of each row of F, as filter() keeps one per column.
%! b = [0.2 0.3 0.1]; a = [1 -0.4 0.1]; X = [sin(1:300)', cos(1:300)'];
%! [~, F] = miir_sosfilt(miir_from_tf(b, a), X(1:100, :));
%! [~, zf] = filter(b, a, X(1:100, :));
%! assert(miir_zi(F), zf, 1e-12);
%! G = miir_from_sos([b a; b a]);
%! [~, G] = miir_sosfilt(G, X(1:100, :));
%! assert(size(miir_zi(G)), [2 2 2]);
%!error id=zumka:miir_zi:badFilter miir_zi(3)
%!error id=zumka:miir_zi:badFilter miir_zi(struct('ntaps', 2))
