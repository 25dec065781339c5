function [F, y] = miir_cascade(F, x, me)
% MIIR_CASCADE  The sections of F in series on x, quietly, for
% miir_sosfilt and miir_sosfiltfilt; me, the caller's name, in the refusals
% and their identifiers (zumka:<me>:<what>).
  F = miir_check_sections(F, me);
  if ~isnumeric(x) || ~isreal(x) || (~isvector(x) && ~isempty(x))
    error(['zumka:' me ':badX'], '%s: x must be a real numeric vector', me);
  end
  y = double(x(:));
  n = numel(y);
  K = numel(F);
  s = 0;
  try
    % One evalc around the whole cascade keeps the plug-in quiet.
    evalc('for s = 1:K, [F(s), y] = miir_filter(F(s), y, n); end');
  catch err
    error(['zumka:' me ':badSection'], '%s: section %d of F: %s', me, s, err.message);
  end
end
