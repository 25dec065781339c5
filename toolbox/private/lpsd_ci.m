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
% freedom, q = 2*gammaincinv(prob, nu/2).  lo and hi have the size of P.

  if nargin < 3 || isempty(p)
    p = 0.95;
  end
  nu = double(nu);
  tail = (1 - p) / 2;
  q_upper = 2 * gammaincinv(1 - tail, nu / 2);
  q_lower = 2 * gammaincinv(tail, nu / 2);
  lo = (nu ./ q_upper) .* P;
  hi = (nu ./ q_lower) .* P;
end
