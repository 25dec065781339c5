function varargout = lpsd_diagonal(varargin)
% LPSD_DIAGONAL  The diagonals of nf x C x C results as nf x C real
% matrices: varargout{k}(:, c) = real(varargin{k}(:, c, c)).  nf x 1
% results are returned as they are.
  varargout = varargin;
  for k = 1:numel(varargin)
    A = varargin{k};
    C = size(A, 2);
    if C > 1
      D = zeros(size(A, 1), C);
      for c = 1:C
        D(:, c) = real(A(:, c, c));
      end
      varargout{k} = D;
    end
  end
end
