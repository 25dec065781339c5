function [lo, hi] = lpsd_ci(P, nu, p)
% LPSD_CI  Confidence interval of a spectral estimate from its degrees of freedom.
%
%   [lo, hi] = lpsd_ci(P, nu)
%   [lo, hi] = lpsd_ci(P, nu, p)
%
% P   the estimates, frequencies down the first dimension (channels, or
%     channel pairs, along the others)
% nu  their equivalent degrees of freedom (lpsd_dof), one per frequency (a
%     column) or of the size of P
% p   the confidence level, 0 < p < 1 (default 0.95)
%
% The estimate is taken as P = S*chi2(nu)/nu about the true level S, so S
% lies in
%   [nu*P/q(1 - (1-p)/2), nu*P/q((1-p)/2)]
% with probability p, q(prob) the chi-squared quantile of nu degrees of
% freedom, q = 2*gammaincinv(prob, nu/2) (the LPSD library's, through
% zumka_lpsd_core's 'interval' form).  lo and hi have the size of P.

  if nargin < 3
    p = [];
  end
  nu = double(nu);
  P = double(P);
  if isscalar(P) && ~isscalar(nu)
    P = P * ones(size(nu));   % one estimate against many nu
  end
  if isvector(nu) && numel(nu) ~= numel(P)
    nu = nu(:);               % one per frequency
  end
  [lo, hi] = zumka_lpsd_core('interval', P, nu, p);
end
