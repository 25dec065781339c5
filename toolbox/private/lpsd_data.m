function X = lpsd_data(caller, name, X, channels)
% LPSD_DATA  The data of zumka_lpsd, zumka_lcsd, zumka_ltfe and
% zumka_lcohere as a full double matrix, one channel per column, checked.
%
%   X = lpsd_data(caller, name, X, channels)
%
% name is the argument as the caller's user knows it ('x', 'X', 'y');
% X a real numeric vector (made a column) or matrix; channels the option
% 'Channels': 'auto' (a matrix of more columns than rows is refused:
% zumka:<caller>:channelsInRows, as its channels are almost surely in its
% rows), 'columns' (taken as it is) or 'rows' (transposed).  Sparse data
% are made full.  Refuses empty data (emptyX, emptyY) and data that are not
% finite, naming the first sample that is NaN or infinite (badData).
  fn = ['zumka_' caller];
  if isempty(X)
    error(['zumka:' caller ':empty' upper(name(1))], '%s: %s is empty', fn, name);
  end
  if issparse(X)
    X = full(X);
  end
  if isvector(X)
    X = double(X(:));
  else
    [r, c] = size(X);
    switch channels
      case 'rows'
        X = X.';
      case 'auto'
        if c > r
          error(['zumka:' caller ':channelsInRows'], ...
                ['%s: %s has %d rows and %d columns, but its channels must be its columns: ' ...
                 'transpose it (%s.'') or pass ''Channels'', ''rows'' (or ''columns'' to take it as it is)'], ...
                fn, name, r, c, name);
        end
    end
    X = double(X);
  end
  % The sum of finite samples is finite (unless it overflows, when the
  % samples are searched anyway): one pass without a copy of the data.
  if ~isfinite(sum(X(:)))
    [i, j] = first_bad(X);
    if i > 0
      if isnan(X(i, j)), what = 'NaN'; else, what = 'infinite'; end
      if size(X, 2) == 1
        at = sprintf('%s(%d)', name, i);
      else
        at = sprintf('%s(%d, %d)', name, i, j);
      end
      error(['zumka:' caller ':badData'], '%s: %s is %s; the data must be finite', fn, at, what);
    end
  end
end

function [i, j] = first_bad(X)
  % The first sample that is not finite, column by column in blocks.
  i = 0; j = 0;
  block = 65536;
  for j = 1:size(X, 2)
    for k = 1:block:size(X, 1)
      e = min(size(X, 1), k + block - 1);
      bad = find(~isfinite(X(k:e, j)), 1);
      if ~isempty(bad)
        i = k - 1 + bad;
        return;
      end
    end
  end
  j = 0;
end
