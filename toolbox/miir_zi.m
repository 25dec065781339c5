function zi = miir_zi(F, varargin)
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
% The sections of a cascade may differ in length (3- and 5-tap sections,
% say): zi then has max(ntaps)-1 rows, and the column of a shorter section
% ends in zeros, the state of filter() for its coefficients padded with
% zeros to the longest (filter pads the shorter of b and a the same way);
% zi(1:ntaps-1, k) is the state of section k alone.
%
% Refused (zumka:miir_zi:badFilter): anything but a non-empty structure with
% the fields ntaps, a, b, gain, histin and histout; a field that the
% plug-ins could not read (a cell, text, too few values; ntaps outside
% 1..40, more coefficients in a than ntaps) is named in the message, as in
% F(2).ntaps.  More than one input: zumka:miir_zi:usage.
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

  if nargin > 1
    error('zumka:miir_zi:usage', 'miir_zi: usage zi = miir_zi(F), F one filter structure or an array of them');
  end
  if nargin ~= 1 || ~isstruct(F) || isempty(F) || ndims(F) > 2 || ...
     ~all(isfield(F, {'ntaps', 'a', 'b', 'gain', 'histin', 'histout'}))
    error('zumka:miir_zi:badFilter', 'miir_zi: F must be a filter structure (miir_from_tf, miir_from_sos)');
  end
  [C, K] = size(F);
  states = cell(C, K);
  for c = 1:C
    for s = 1:K
      states{c, s} = state_of(F(c, s), c, s, [C, K]);
    end
  end
  % Sections of different lengths (3 and 5 taps in one cascade): the
  % shorter states padded with zeros, as filter() pads the shorter of b and
  % a; zi(1:ntaps-1, k) is the state of section k with its own ntaps.
  n = max(cellfun(@numel, states(:)));
  zi = zeros(n, K, C);
  for c = 1:C
    for s = 1:K
      zi(1:numel(states{c, s}), s, c) = states{c, s};
    end
  end
  if K == 1 && C > 1
    zi = reshape(zi, n, C);   % one section per channel: zi(:, c)
  end
end

function z = state_of(f, c, s, dims)
  % The fields as the plug-ins read them: ntaps and gain the first value,
  % a 1 to ntaps numerator coefficients, b at least ntaps, histin at least
  % numel(a)-1 and histout at least ntaps-1 values.
  where = '';                 % F.ntaps, F(k).ntaps, F(c, k).ntaps
  if dims(1) > 1
    where = sprintf('(%d, %d)', c, s);
  elseif dims(2) > 1
    where = sprintf('(%d)', s);
  end
  ntaps = field_values(f.ntaps, 1, 'ntaps', 'a real number from 1 to 40', where);
  n = fix(ntaps(1)) - 1;
  if ~(n >= 0 && n < 40)
    refuse(where, 'ntaps', 'a real number from 1 to 40');
  end
  num = field_values(f.a, 1, 'a', 'a real numeric array of 1 to ntaps coefficients', where);
  m = numel(num);
  if m > n + 1
    refuse(where, 'a', sprintf('a real numeric array of 1 to ntaps coefficients (ntaps = %d, numel(a) = %d)', n + 1, m));
  end
  den = field_values(f.b, n + 1, 'b', 'a real numeric array of at least ntaps values', where);
  gain = field_values(f.gain, 1, 'gain', 'a real number', where);
  hin = field_values(f.histin, m - 1, 'histin', 'a real numeric array of at least numel(a)-1 values', where);
  hout = field_values(f.histout, n, 'histout', 'a real numeric array of at least ntaps-1 values', where);
  num = [gain(1) * num, zeros(1, n + 1 - m)];
  den = [1, den(2:n + 1)];
  x = [zeros(1, n + 1 - m), hin(1:m - 1)];   % x(-n) .. x(-1): the numerator meets the newest m-1
  y = hout(1:n);                              % y(-n) .. y(-1)
  z = zeros(n, 1);
  for k = 1:n
    for t = 1:n - k + 1                        % x(-t) is x(n + 1 - t)
      z(k) = z(k) + num(k + t) * x(n + 1 - t) - den(k + t) * y(n + 1 - t);
    end
  end
end

function v = field_values(v, least, name, what, where)
  % The values of a field as a full double row, at least `least` of them.
  if ~isnumeric(v) || ~isreal(v) || numel(v) < least
    refuse(where, name, what);
  end
  v = full(double(v(:).'));
end

function refuse(where, name, what)
  error('zumka:miir_zi:badFilter', 'miir_zi: F%s.%s must be %s', where, name, what);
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
%!test
%! % Sections of 3 and 5 taps: zi padded with zeros, filter()'s convention.
%! F = [miir_from_tf([0.2 0.3 0.1], [1 -0.4 0.1]), miir_from_tf([1 0.5 0.2 0.1 0.05], [1 -0.3 0.1 0.05 0.02])];
%! [~, G] = miir_sosfilt(F, sin(1:100)');
%! zi = miir_zi(G);
%! assert(size(zi), [4 2]); assert(zi(3:4, 1), [0; 0]);
%!error <F\(2\)\.ntaps must be> miir_zi([miir_from_tf(1, [1 0.5]), setfield(miir_from_tf(1, [1 0.5]), 'ntaps', {2})])
