function [F, y] = miir_sosfilt(F, x)
% MIIR_SOSFILT  Filter through second-order sections in series, block by block, quietly.
%
%   [F, y] = miir_sosfilt(F, x)
%
% F is a 1 x K array of miir_filter structures (miir_from_sos) or a single
% structure (miir_from_tf); x a real vector.  x runs through F(1), its
% output through F(2), and so on, each section with miir_filter continuing
% its own histories; y is the output of the last section, a numel(x) x 1
% column, and F comes back with every section's histories brought up to
% date.  Passing F into the next call continues the stream: a record
% filtered in blocks of any sizes gives, bit for bit, what one call gives.
% Nothing is printed (miir_filter's "*** input data size" lines are not
% shown).
%
% Each call costs a few tens of microseconds beyond the filtering itself
% (see doc/speed.md); for small blocks prefer larger ones.
%
% Refused, with identifiers zumka:miir_sosfilt:<what>: F not a non-empty
% structure array with the 8 filter fields (badFilter), x not a real
% numeric vector (badX), and the refusals of miir_filter for a section
% (badSection: the message names the section).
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
%   [F, y1] = miir_sosfilt(F, x(1:50000));
%   [F, y2] = miir_sosfilt(F, x(50001:end));  % continues the stream
%
% See also MIIR_FROM_SOS, MIIR_SOSFILTFILT, MIIR_FILTER, MIIR_FROM_TF.

  if nargin ~= 2
    error('zumka:miir_sosfilt:usage', 'miir_sosfilt: usage [F, y] = miir_sosfilt(F, x)');
  end
  [F, y] = miir_cascade(F, x, 'miir_sosfilt');
end

%!test
%! % Blocks continue where the last one ended.
%! sos = [0.2 0.3 0 1 -0.4 0; 1 0.5 0.25 1 -0.2 0.1]; x = sin(0.1 * (1:600))';
%! evalc('[~, y] = miir_sosfilt(miir_from_sos(sos, 0.5), x);');
%! evalc('[G, y1] = miir_sosfilt(miir_from_sos(sos, 0.5), x(1:250));');
%! evalc('[~, y2] = miir_sosfilt(G, x(251:end));');
%! assert([y1; y2], y, 1e-13);
%!error id=zumka:miir_sosfilt:usage miir_sosfilt()
%!error id=zumka:miir_sosfilt:usage miir_sosfilt(1)
