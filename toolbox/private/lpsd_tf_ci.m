function [mag, phase] = lpsd_tf_ci(H, coh, n, p)
% LPSD_TF_CI  Confidence intervals of the magnitude and the phase of a
% transfer function estimate, for zumka_ltfe.
%
%   [mag, phase] = lpsd_tf_ci(H, coh, n, p)
%
% H    the estimates Pxy ./ Pxx, frequencies down the first dimension
%      (outputs along the second)
% coh  the coherence beside them, the size of H
% n    the equivalent number of independent averages of each frequency (a
%      column, half the degrees of freedom of lpsd_plan_dof), or of the
%      size of H
% p    the confidence level, 0 < p < 1
%
% With Gaussian noise at the output, independent of x, the true response
% lies within the distance r of H with probability p (Bendat and Piersol,
% the regression of y on x over n independent averages):
%   r^2 = (2/(2n - 2)) F(2, 2n - 2; p) (1 - coh)/coh |H|^2
% F(2, m; p) the quantile of the F distribution, (m/2)((1 - p)^(-2/m) - 1)
% in closed form, so that r^2 = ((1 - p)^(-2/m) - 1) (1 - coh)/coh |H|^2.
% The circle gives
%   |H| in [max(0, |H| - r), |H| + r]
%   phase in [angle(H) - asin(r/|H|), angle(H) + asin(r/|H|)]
% where r < |H|, else the phase interval is angle(H) -+ pi (the circle holds
% the origin).  Each holds the truth at least as often as the circle does
% (it is its projection).  Where n <= 1, or coh is 0, r is Inf.
%
% mag and phase are size(H, 1) x 2 x size(H, 2): the lower ends in
% (:, 1, :), the upper in (:, 2, :); the phase in radians, not wrapped
% to -pi..pi.

  n = double(n);
  if isvector(n) && ~isscalar(n)
    n = n(:);
  end
  m = 2 * (n .* ones(size(H))) - 2;
  c = min(max(double(coh), 0), 1);
  a = abs(H);
  k = (1 - p) .^ (-2 ./ max(m, 0)) - 1;
  k(~(m > 0)) = Inf;               % no averages left
  r = a .* sqrt(k .* (1 - c) ./ c);
  r(~(r >= 0)) = Inf;              % coh 0 and H 0: 0 * Inf
  d = asin(min(1, r ./ a));
  d(~(r < a)) = pi;
  phi = angle(H);
  mag = permute(cat(3, max(0, a - r), a + r), [1 3 2]);
  phase = permute(cat(3, phi - d, phi + d), [1 3 2]);
end
