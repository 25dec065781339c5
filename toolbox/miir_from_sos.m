function F = miir_from_sos(sos, g, varargin)
% MIIR_FROM_SOS  Second-order sections as a structure array for miir_sosfilt.
%
%   F = miir_from_sos(sos)
%   F = miir_from_sos(sos, g)
%   F = miir_from_sos(sos, g, 'name', name, 'fs', fs)
%
% sos is the usual K x 6 matrix of second-order sections, one row
% [b0 b1 b2 a0 a1 a2] per section, the transfer function of row k being
% (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2); g is the overall gain
% (default 1).  F is a 1 x K array of miir_filter structures, section k in
% F(k), each row divided by its a0 and g carried as the gain of the first
% section (the others have gain 1).  The histories start at rest.  Filter
% with miir_sosfilt (or miir_sosfiltfilt), which runs the sections in
% series; a single section also runs in miir_filter.
%
% High-order designs belong in sections: butter(20, [0.1 0.2]) has 41
% coefficients, more than a structure of miir_from_tf can hold, and
% butter(8, 0.002) in (b, a) form is unstable in double precision.
%
% Warned (zumka:miir_from_sos:unstable): a row with a pole on or outside
% the unit circle (|p| >= 1 - 1e-8, the roots of [1 a1/a0 a2/a0]), whose
% output does not decay; the message names the rows.
%
% Refused, with identifiers zumka:miir_from_sos:<what>: sos not a real K x 6
% matrix with K >= 1 (badSos), a NaN or Inf in sos or g (nonFinite), a row
% with a0 = 0 (zeroA0: such a row is no section; some design functions
% return malformed rows, check what they gave), g not a real scalar (badG),
% bad options (badOption, badName, badFs).
%
% Example:
%   [z, p, k] = butter(8, 0.002);                 % octave-signal
%   p = cplxpair(p);                              % conjugate pairs
%   sos = zeros(4, 6);
%   for s = 1:4
%     sos(s, :) = [poly(z(2*s-1:2*s)), real(poly(p(2*s-1:2*s)))];
%   end
%   F = miir_from_sos(sos, k, 'name', 'lp8');
%   [y, F] = miir_sosfilt(F, randn(1e5, 1));
%
% See also MIIR_SOSFILT, MIIR_SOSFILTFILT, MIIR_FROM_TF, MIIR_FILTER.

  me = 'miir_from_sos';
  if nargin < 1
    error('zumka:miir_from_sos:usage', 'miir_from_sos: usage F = miir_from_sos(sos, g, ''name'', name, ''fs'', fs)');
  end
  if nargin < 2 || isempty(g)
    g = 1;
  end
  if ~isnumeric(sos) || ~isreal(sos) || ndims(sos) ~= 2 || size(sos, 2) ~= 6 || size(sos, 1) < 1
    error('zumka:miir_from_sos:badSos', 'miir_from_sos: sos must be a real K x 6 matrix, one row [b0 b1 b2 a0 a1 a2] per section');
  end
  if ~isnumeric(g) || ~isreal(g) || ~isscalar(g)
    error('zumka:miir_from_sos:badG', 'miir_from_sos: g must be a real scalar');
  end
  sos = full(double(sos));
  g = full(double(g));
  if ~all(isfinite(sos(:))) || ~isfinite(g)
    error('zumka:miir_from_sos:nonFinite', 'miir_from_sos: sos and g must be finite (a NaN or Inf was given)');
  end
  zero = find(sos(:, 4) == 0, 1);
  if ~isempty(zero)
    error('zumka:miir_from_sos:zeroA0', ...
          'miir_from_sos: row %d of sos has a0 = 0: it is no second-order section ([b0 b1 b2 a0 a1 a2] with a0 ~= 0)', zero);
  end
  opts = miir_options(varargin, me, {'name', 'sos'; 'fs', 1});
  K = size(sos, 1);
  radius = zeros(K, 1);
  for s = 1:K
    radius(s) = max([0; abs(roots(sos(s, 4:6) / sos(s, 4)))]);
  end
  out = find(radius >= 1 - 1e-8);
  if ~isempty(out)
    rows = sprintf(', %d', out(1:min(end, 10)));
    if numel(out) > 10
      rows = sprintf('%s and %d more', rows, numel(out) - 10);
    end
    noun = {'row', 'rows'};
    verb = {'has', 'each have'};
    warning('zumka:miir_from_sos:unstable', ...
            ['miir_from_sos: the filter is unstable: %s %s of sos %s a pole on or outside the unit ' ...
             'circle (largest |p| = %.6g), so its output does not decay'], ...
            noun{1 + (numel(out) > 1)}, rows(3:end), verb{1 + (numel(out) > 1)}, max(radius(out)));
  end
  for s = K:-1:1
    a0 = sos(s, 4);
    den = sos(s, 4:6) / a0;
    den(1) = 1;
    gain = 1;
    if s == 1
      gain = g;
    end
    F(s) = miir_structure(opts.name, opts.fs, sos(s, 1:3) / a0, den, gain);
  end
end

%!test
%! % Sections in cascade with a gain: the product of their filter() runs.
%! sos = [0.2 0.3 0 1 -0.4 0; 1 0.5 0.25 1 -0.2 0.1]; x = cos(0.3 * (1:400))';
%! F = miir_from_sos(sos, 2);
%! y = miir_sosfilt(F, x);
%! assert(y, 2 * filter(sos(2, 1:3), sos(2, 4:6), filter(sos(1, 1:3), sos(1, 4:6), x)), 1e-12);
%!warning id=zumka:miir_from_sos:unstable miir_from_sos([1 0 0 1 -2 1.01]);
%!test
%! % Many unstable rows: ten named, the rest counted, in a line of reasonable length.
%! warning('off', 'zumka:miir_from_sos:unstable', 'local');
%! lastwarn('');
%! warning('on', 'zumka:miir_from_sos:unstable', 'local');
%! [~, ~] = evalc('miir_from_sos(repmat([1 0 0 1 -2 1.01], 1000, 1));');
%! [msg, id] = lastwarn();
%! assert(id, 'zumka:miir_from_sos:unstable');
%! assert(numel(msg) < 300);
%! assert(~isempty(strfind(msg, '1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 990 more')));
%!error id=zumka:miir_from_sos:badSos miir_from_sos(ones(2, 5))
%!error id=zumka:miir_from_sos:badG miir_from_sos([1 0 0 1 0 0], [1 2])
%!error id=zumka:miir_from_sos:nonFinite miir_from_sos([1 0 0 1 NaN 0])
%!error id=zumka:miir_from_sos:zeroA0 miir_from_sos([1 0 0 0 1 0])
