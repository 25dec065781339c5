function nu = lpsd_plan_dof(L, nav, used, kind)
% LPSD_PLAN_DOF  Equivalent degrees of freedom of every frequency of a run
% of lpsd_estimate: the exact figure for white Gaussian noise of the
% average the cores computed (their segment step, bins and detrending),
% zumka_lpsd's stats.dof.
%
%   nu = lpsd_plan_dof(L, nav, used)
%
% L, nav and used are lpsd_estimate's outputs (the segment lengths, the
% numbers of segments and the settings).
%
%   nu = lpsd_plan_dof(L, nav, used, 'cross')
%
% the figure of the cross statistics (the 'dof' form with 'cross'):
% zumka_lcohere and zumka_ltfe take nu / 2 as the equivalent number of
% independent averages of a frequency.  It leaves out the
% pseudo-covariance of the segments' transforms, which a trend fitted
% near DC or the real transform at fs/2 make large: the density feels it,
% a normalised cross product does not.
%
% With 'Average', 'median' (used.average) the figure is that of the mean
% times the median's efficiency for n segments (zumka_lpsd_core's
% 'median' form): exact for independent segments, and the same share of
% the mean's figure where they overlap.
  D = max(1, floor(L + 0.5) .* (1 - used.overlap / 100));
  if nargin >= 4
    nu = lpsd_window_dof(used.win, L, nav, D, used.m, used.dof_detrend, kind);
  else
    nu = lpsd_window_dof(used.win, L, nav, D, used.m, used.dof_detrend);
  end
  if isfield(used, 'average') && strcmp(used.average, 'median') && ~isempty(nav)
    % A median of n periodograms has the variance of a mean of fewer: its
    % efficiency, (ln 2)^2 = 0.48 for many segments, 1 for one or two.
    [~, eff] = zumka_lpsd_core('median', double(nav(:)));
    nu = nu .* eff;
  end
end
