function F = miir_from_tf(b, a, varargin)
% MIIR_FROM_TF  Filter structure of miir_filter from Octave's numerator b and denominator a.
%
%   F = miir_from_tf(b, a)
%   F = miir_from_tf(b, a, 'name', name, 'fs', fs, 'zi', zi)
%
% Builds the structure that miir_filter, miir_filtfilt and miir_sosfilt take
% for the filter that Octave's filter(b, a, x) computes:
%   - b and a are divided by a(1) (an unnormalised denominator is honoured;
%     the plug-ins themselves take the first denominator coefficient as 1);
%   - the shorter of the two is padded with zeros, so that F.a (the
%     numerator) and F.b (the denominator) both have ntaps = max(numel(b),
%     numel(a)) coefficients and a stream continues exactly from block to
%     block;
%   - gain is 1 and the histories start at rest (zeros), unless 'zi' is
%     given.
% Mind the names: the structure's field "a" holds the NUMERATOR and "b" the
% DENOMINATOR, the reverse of filter(b, a, x).
%
% Options (name/value, names in any letter case):
%   'name'  the filter's name, a char row of at most 51 characters
%           (default 'tf')
%   'fs'    the sample rate carried in the structure (default 1)
%   'zi'    a state of Octave's filter for (b, a), a vector of ntaps-1
%           values (zf of an earlier [y, zf] = filter(b, a, x)): the
%           histories are set so that miir_filter continues that stream.
%           The state is turned into input and output histories by a least
%           squares solve, so the continuation agrees to rounding, not bit
%           for bit.  A zi that no histories can produce (possible only when
%           the last coefficients of both b and a are 0) is refused.
%
% Warned (zumka:miir_from_tf:unstable): a pole on or outside the unit
% circle (|p| >= 1 - 1e-8, the roots of the normalised a): the output
% grows without bound, or does not decay.  butter(8, 0.002) in (b, a) form
% warns (rounding moves its poles out: use miir_from_sos), and so do b and a
% swapped.  warning('off', 'zumka:miir_from_tf:unstable') silences it for a
% filter on the circle by design (an integrator, a resonator).
%
% Refused, with identifiers zumka:miir_from_tf:<what>: b or a empty, not a
% real numeric vector, or with a NaN or Inf (badB, badA, nonFinite);
% a(1) = 0 (zeroA1); more than 40 taps (tooManyTaps: high orders need
% second-order sections, miir_from_sos; in (b, a) form they are also
% numerically fragile: butter(8, 0.002) is unstable as b, a); bad options
% (badOption, badName, badFs, badZi).
%
% Example:
%   [b, a] = butter(4, 0.2);            % octave-signal
%   x = randn(1e4, 1);
%   F = miir_from_tf(b, a, 'name', 'lp', 'fs', 1000);
%   [F, y1] = miir_filter(F, x(1:5000), 5000);
%   [F, y2] = miir_filter(F, x(5001:end), 5000);
%   max(abs([y1; y2] - filter(b, a, x)))  % rounding only
%   [y3, zf] = filter(b, a, x);            % continue a stream begun in Octave:
%   F = miir_from_tf(b, a, 'zi', zf);
%
% See also MIIR_ZI, MIIR_FROM_SOS, MIIR_FILTER, MIIR_FILTFILT, FILTER.

  me = 'miir_from_tf';
  if nargin < 2
    error('zumka:miir_from_tf:usage', 'miir_from_tf: usage F = miir_from_tf(b, a, ''name'', name, ''fs'', fs, ''zi'', zi)');
  end
  b = coefficients(b, 'b', me);
  a = coefficients(a, 'a', me);
  if a(1) == 0
    error('zumka:miir_from_tf:zeroA1', 'miir_from_tf: a(1) is 0; the denominator must start with a nonzero coefficient');
  end
  ntaps = max(numel(b), numel(a));
  if ntaps > 40
    error('zumka:miir_from_tf:tooManyTaps', ...
          ['miir_from_tf: b and a need %d taps, at most 40 are possible; ' ...
           'use second-order sections (miir_from_sos, miir_sosfilt)'], ntaps);
  end
  opts = miir_options(varargin, me, {'name', 'tf'; 'fs', 1; 'zi', []});
  num = [b, zeros(1, ntaps - numel(b))] / a(1);
  den = [a, zeros(1, ntaps - numel(a))] / a(1);
  den(1) = 1;
  p = roots(den);
  out = abs(p) >= 1 - 1e-8;
  if any(out)
    warning('zumka:miir_from_tf:unstable', ...
            ['miir_from_tf: the filter is unstable: %d of its %d poles lie on or outside the unit circle ' ...
             '(largest |p| = %.6g), so its output does not decay; in (b, a) form a high order loses its ' ...
             'poles to rounding (butter(8, 0.002) does): use second-order sections (miir_from_sos), ' ...
             'and check that b and a are not swapped'], sum(out), numel(p), max(abs(p)));
  end
  F = miir_structure(opts.name, opts.fs, num, den, 1);
  if ~isempty(opts.zi)
    [F.histin, F.histout] = histories_of(opts.zi, num, den);
  end
end

function c = coefficients(c, what, me)
  id = ['zumka:' me ':bad' upper(what)];
  if ~isnumeric(c) || ~isreal(c) || isempty(c) || ~isvector(c)
    error(id, '%s: %s must be a non-empty real numeric vector', me, what);
  end
  c = full(double(c(:).'));
  if ~all(isfinite(c))
    error(['zumka:' me ':nonFinite'], '%s: %s has a NaN or Inf coefficient', me, what);
  end
end

function [hin, hout] = histories_of(zi, num, den)
  % Octave's filter state (transposed direct form II) for the normalised
  % num, den is
  %   zi(k) = sum_{t=1}^{n-k+1} num(k+t) x(-t) - den(k+t) y(-t),  k = 1..n,
  % over the n = ntaps-1 inputs x(-t) and outputs y(-t) before the block:
  % solve for them (least squares, smallest norm) and check the state.
  n = numel(num) - 1;
  if ~isnumeric(zi) || ~isreal(zi) || ~isvector(zi) || numel(zi) ~= n || ~all(isfinite(zi(:)))
    error('zumka:miir_from_tf:badZi', ...
          'miir_from_tf: zi must be a real finite vector of ntaps-1 = %d values (the state of filter(b, a, ...))', n);
  end
  zi = full(double(zi(:)));
  M = zeros(n, 2 * n);
  for k = 1:n
    for t = 1:n - k + 1
      M(k, t) = num(k + t);
      M(k, n + t) = -den(k + t);
    end
  end
  h = M \ zi;
  if norm(M * h - zi) > 1e-8 * norm(zi)
    error('zumka:miir_from_tf:badZi', ...
          'miir_from_tf: no input and output histories give this zi (the last coefficients of b and a are both 0)');
  end
  hin = fliplr(h(1:n).');         % oldest first: x(-n) .. x(-1)
  hout = fliplr(h(n+1:end).');
end

%!test
%! % The filter of b, a: filter()'s output, and a start state 'zi'.
%! b = [0.2 0.3 0.1]; a = [1 -0.4 0.1]; x = sin(1:500)';
%! F = miir_from_tf(b, a, 'name', 'lp', 'fs', 250);
%! assert(F.name, 'lp'); assert(F.fs, 250);
%! evalc('[~, y] = miir_filter(F, x, 500);');
%! assert(y, filter(b, a, x), 1e-12);
%! [y1, zf] = filter(b, a, x(1:200));
%! G = miir_from_tf(b, a, 'zi', zf);
%! evalc('[~, y2] = miir_filter(G, x(201:end), 300);');
%! assert([y1; y2], filter(b, a, x), 1e-12);
%!warning id=zumka:miir_from_tf:unstable miir_from_tf(1, [1 -2.5 1]);
%!error id=zumka:miir_from_tf:usage miir_from_tf([1 2])
%!error id=zumka:miir_from_tf:zeroA1 miir_from_tf([1 2], [0 1])
%!error id=zumka:miir_from_tf:nonFinite miir_from_tf([1 NaN], [1 0.5])
%!error id=zumka:miir_from_tf:badZi miir_from_tf([1 2], [1 0.5], 'zi', [1 2 3])
