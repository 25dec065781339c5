function X = lpsd_pair(caller, x, y, channels)
% LPSD_PAIR  The channels [x, y] of zumka_lcsd, zumka_ltfe and
% zumka_lcohere as one double matrix: x a real vector, y a real vector of
% the same length or a matrix with one channel per column and numel(x)
% rows (channels as the option 'Channels' says: lpsd_data).  Errors name
% the caller's arguments (zumka:<caller>:<what>).
  fn = ['zumka_' caller];
  if ~isnumeric(x) || ~isreal(x) || ~isvector(x)
    error(['zumka:' caller ':badX'], '%s: x must be a real vector', fn);
  end
  if ~isnumeric(y) || ~isreal(y) || ndims(y) > 2 || isempty(y)
    error(['zumka:' caller ':badY'], ...
          '%s: y must be a real vector, or a real matrix with one channel per column', fn);
  end
  x = lpsd_data(caller, 'x', x, 'columns');
  y = lpsd_data(caller, 'y', y, channels);
  if size(y, 1) ~= numel(x)
    error(['zumka:' caller ':sizeMismatch'], ...
          '%s: y must have as many samples as x (x has %d, y has %d per channel)', ...
          fn, numel(x), size(y, 1));
  end
  X = [x, y];
end
