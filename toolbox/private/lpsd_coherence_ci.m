function [lo, hi, bias, unbiased] = lpsd_coherence_ci(coh, n, p, nb)
% LPSD_COHERENCE_CI  Confidence interval and bias of an estimated
% magnitude-squared coherence, for zumka_lcohere.
%
%   [lo, hi, bias, unbiased] = lpsd_coherence_ci(coh, n, p)
%   [lo, hi, bias, unbiased] = lpsd_coherence_ci(coh, n, p, nb)
%
% coh  the estimates, frequencies down the first dimension (channels along
%      the second)
% n    the equivalent number of independent averages of each frequency (a
%      column, half the degrees of freedom of lpsd_plan_dof), or of the
%      size of coh
% p    the confidence level, 0 < p < 1
% nb   the number for bias and unbiased (default n): half the cross
%      figure of lpsd_plan_dof, the segments' covariance alone
%
% The coherence estimated from n independent segments follows Goodman's
% distribution; its Fisher transform z = atanh(sqrt(coh)) is close to
% normal with the mean atanh(sqrt(g)) + 1/(2(n - 1)) about the true
% coherence g (Enochson and Goodman) and the variance 1/(2(n - 1))
% (Bendat and Piersol).  With the bias taken out of z, the true coherence
% lies in
%   [tanh(z - b - q s)^2, tanh(z - b + q s)^2],  b = 1/(2(n-1)), s = sqrt(b)
% with probability close to p (the ends clipped at 0 in z), q the normal
% quantile of 1 - (1-p)/2.  Where n <= 1 the estimate tells nothing: the
% interval is [0, 1].
%
% bias (the size of n, a column for a column) is the expected estimate for
% unrelated signals, 1/n (the estimate is then Beta(1, n - 1)).  To first
% order in 1/n the estimate's mean is g + (1 - g)^2/n (1/n at g = 0, 1 at
% g = 1); unbiased is the g of that mean equal to coh,
%   (sqrt(n (n - 4 + 4 coh)) - (n - 2)) / 2,   0 where coh <= 1/n
% (NaN where n <= 1).  Over many records of independent segments its mean
% is within 0.01 of g from n = 8 for g >= 0.3, within 0.04 at n = 4 (the
% estimate's own bias there: 0.14 at g = 0.3); near g = 0 it stays above
% g (it is never negative).  lo, hi and unbiased have the size of coh.

  if nargin < 4
    nb = n;
  end
  n = double(n);
  nb = double(nb);
  coh = double(coh);
  if isvector(n) && ~isscalar(n)
    n = n(:);
  end
  nn = n .* ones(size(coh));   % one per frequency, along the channels
  c = min(max(coh, 0), 1);     % rounding can leave 1 + eps
  q = sqrt(2) * erfinv(p);
  b = 1 ./ (2 * max(nn - 1, 0));   % Inf where n <= 1: no complex roots
  z = atanh(sqrt(c)) - b;
  s = sqrt(b);
  lo = tanh(max(0, z - q * s)) .^ 2;
  hi = tanh(max(0, z + q * s)) .^ 2;
  none = ~(nn > 1);
  lo(none) = 0;
  hi(none) = 1;
  full = c >= 1 & ~none;       % an exact copy: atanh(1) is Inf
  lo(full) = 1;
  hi(full) = 1;
  % The bias from the segments' covariance alone (nb; see lpsd_plan_dof)
  if isvector(nb) && ~isscalar(nb)
    nb = nb(:);
  end
  bias = min(1, 1 ./ max(nb, 0));
  nn = nb .* ones(size(coh));
  % The coherence g whose expected estimate g + (1 - g)^2/n is coh: the
  % root of g^2 + (n - 2) g + 1 - n coh = 0 in 0..1, 0 where coh <= 1/n.
  unbiased = (sqrt(nn .* max(0, nn - 4 + 4 * c)) - (nn - 2)) / 2;
  unbiased(~(c > 1 ./ nn)) = 0;
  unbiased = min(1, max(0, unbiased));
  unbiased(none) = NaN;
end
