function [F, Y] = miir_cascade(F, X, me)
% MIIR_CASCADE  Every channel through its sections in series, quietly.
%
%   [F, Y] = miir_cascade(F, X, me)
%
% For miir_sosfilt and miir_sosfiltfilt: F a C x K structure array (row c
% the sections of channel c), X an n x C double matrix; column c of X runs
% through F(c, 1), F(c, 2), ... with miir_filter, each section continuing
% its histories, into column c of Y.  me, the caller's name, goes into the
% refusals and their identifiers (zumka:<me>:<what>).
  C = size(X, 2);                     % F has C rows, or any for no channel
  K = size(F, 2);
  n = size(X, 1);
  c = 1;
  s = 0;
  try
    % One evalc around the whole cascade keeps the plug-in quiet.  One
    % channel runs in place; more are filtered column by column and joined.
    if C == 1 && K == 1
      s = 1;
      evalc('[F, Y] = miir_filter(F, X, n);');
    elseif C == 1
      Y = X;
      evalc('for s = 1:K, [F(1, s), Y] = miir_filter(F(1, s), Y, n); end');
    else
      cols = cell(1, C);
      evalc(['for c = 1:C, y = X(:, c); ' ...
             'for s = 1:K, [F(c, s), y] = miir_filter(F(c, s), y, n); end; ' ...
             'cols{c} = y; end']);
      Y = zeros(n, 0);
      if C > 0
        Y = [cols{:}];
      end
    end
  catch err
    % Out of memory is no fault of the section: said as such.
    if any(strcmp(err.identifier, {'Octave:bad-alloc', 'MATLAB:nomem', ...
                                   'zumka:miir_filter:outOfMemory'})) || ...
       ~isempty(regexp(err.message, '(out of memory|failed to allocate)', 'once'))
      error(['zumka:' me ':outOfMemory'], ...
            '%s: out of memory filtering %d samples of %d channel(s) (%.3g GB each for the input and the output)', ...
            me, n, C, 8 * n * C / 1e9);
    end
    where = sprintf('section %d of F', s);
    if C > 1
      where = sprintf('channel %d, section %d of F (F(%d, %d))', c, s, c, s);
    end
    error(['zumka:' me ':badSection'], '%s: %s: %s', me, where, err.message);
  end
end
