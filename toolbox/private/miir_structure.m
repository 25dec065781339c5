function F = miir_structure(name, fs, num, den, gain)
% MIIR_STRUCTURE  The 8-field filter structure of miir_filter, at rest.
%
%   F = miir_structure(name, fs, num, den, gain)
%
% num and den have the same number of coefficients, ntaps, den(1) = 1; the
% fields are "a" = num and "b" = den, in the order the plug-ins read them.
  n = numel(den);
  F = struct('name', name, 'fs', fs, 'ntaps', n, 'a', num, 'b', den, ...
             'gain', gain, 'histin', zeros(1, n - 1), 'histout', zeros(1, n - 1));
end
