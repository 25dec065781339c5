function [F, X, shape, order, opts] = miir_channels(F, x, args, me, more)
% MIIR_CHANNELS  The arguments of miir_sosfilt and miir_sosfiltfilt.
%
%   [F, X, shape, order] = miir_channels(F, x, args, me)
%   [F, X, shape, order, opts] = miir_channels(F, x, args, me, more)
%
% F, x: the caller's first two inputs; args: the rest (an optional dim,
% then the option 'Order' and the caller's own options, `more`: an n x 2
% cell of their lower-case names and defaults, opts their values); me: the
% caller's name (in the messages and the identifiers zumka:<me>:<what>).
% Returns
%   F      a C x K structure array, row c the K sections of channel c (a
%          single row of F is repeated for every channel; the rows of F are
%          always channels, a column of sections is refused for one channel)
%   X      the data as an n x C double matrix, channel c in column c
%   shape  how y takes the layout of x: struct('dim', 0|1|2, 'size', size(x)),
%          dim 0 for a vector given without dim (y a column)
%   order  'yF' or 'Fy', the order of the outputs
  if ~isstruct(F)
    F = not_a_structure(F, x, me);
  end
  F = miir_check_sections(F, me);
  if nargin < 5
    more = cell(0, 2);
  end
  [dim, order, opts] = options_of(args, me, more);
  if ~isnumeric(x) || ~isreal(x) || ndims(x) > 2
    error(['zumka:' me ':badX'], '%s: x must be a real numeric vector, or a matrix with one channel per column', me);
  end
  if issparse(x)
    error(['zumka:' me ':badX'], '%s: x is sparse; pass full(x)', me);
  end
  [r, c] = size(x);
  if dim == 0 && (r == 1 || c == 1 || (r == 0 && c == 0))
    X = double(x(:));                 % one channel, y a column
  elseif dim == 2
    X = double(x.');
  else
    if dim == 0 && c > r
      error(['zumka:' me ':channelsInRows'], ...
            ['%s: x is %d x %d: more columns than rows, as if the channels were in rows; ' ...
             'the channels must be the columns: transpose it, x.'' (or give the dimension to filter along: ' ...
             '%s(F, x, 2) filters each row, %s(F, x, 1) each column)'], me, r, c, me, me);
    end
    X = double(x);
  end
  shape = struct('dim', dim, 'size', [r, c]);
  C = size(X, 2);
  [R, K] = size(F);
  if R == 1 && C > 1
    F = repmat(F, C, 1);              % the same start for every channel
  elseif R ~= C && C > 0              % (no channel: F comes back as it is)
    hint = '';
    if K == 1 && C == 1
      hint = ' (for the sections of one channel in a column, pass F.'')';
    end
    error(['zumka:' me ':channelMismatch'], ...
          ['%s: F is %d x %d, the sections of %d channels (a row per channel), but x has %d; ' ...
           'start a new stream from one row of F (miir_from_sos, miir_from_tf)%s'], me, R, K, R, C, hint);
  end
end

function F = not_a_structure(F, x, me)
  % The structure is missing: say which mistake it looks like.
  if isstruct(x)
    error(['zumka:' me ':argumentOrder'], '%s: the filter structure comes first: %s(F, x) (it was given second)', me, me);
  end
  if isnumeric(F) && ndims(F) == 2 && size(F, 2) == 6
    error(['zumka:' me ':badFilter'], ...
          ['%s: F is a %d x 6 numeric matrix, not a filter structure: make the structure of ' ...
           'second-order sections first, F = miir_from_sos(sos, g) (if F is the y of an earlier ' ...
           'call: the outputs are [y, F] = %s(F, x))'], me, size(F, 1), me);
  end
  if isnumeric(F)
    error(['zumka:' me ':outputOrder'], ...
          ['%s: F is a %d x %d numeric array, not a filter structure. %s returns y first: ' ...
           '[y, F] = %s(F, x), as filter returns [y, zf]; a call written in the former order, ' ...
           '[F, y] = %s(F, x), leaves y in F. Write [y, F] = ..., or add ''Order'', ''Fy'' ' ...
           'for the former order (coefficients become a structure with miir_from_tf or miir_from_sos)'], ...
          me, size(F, 1), size(F, 2), me, me, me);
  end
  % Anything else: the usual refusal of miir_check_sections.
end

function [dim, order, opts] = options_of(args, me, more)
  dim = 0;
  if ~isempty(args) && ~ischar(args{1})
    dim = args{1};
    args = args(2:end);
    if ~isnumeric(dim) || ~isscalar(dim) || ~(isequal(dim, 1) || isequal(dim, 2))
      error(['zumka:' me ':badDim'], '%s: dim must be 1 (each column a channel) or 2 (each row a channel)', me);
    end
    dim = full(double(dim));
  end
  if isempty(args)
    % no options: their defaults, without the parser (small blocks call
    % this for every block)
    opts = cell2struct([{'yF'}; more(:, 2)], [{'order'}; more(:, 1)], 1);
  else
    opts = miir_options(args, me, [{'order', 'yF'}; more]);
  end
  order = opts.order;
  if ischar(order) && strcmpi(order, 'yF')
    order = 'yF';
  elseif ischar(order) && strcmpi(order, 'Fy')
    order = 'Fy';
  else
    error(['zumka:' me ':badOrder'], '%s: ''Order'' must be ''yF'' ([y, F], the default) or ''Fy'' ([F, y], the former order)', me);
  end
end
