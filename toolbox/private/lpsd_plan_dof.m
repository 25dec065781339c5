function nu = lpsd_plan_dof(L, nav, used)
% LPSD_PLAN_DOF  Equivalent degrees of freedom of every frequency of a run
% of lpsd_estimate: the exact figure for white Gaussian noise of the
% average the cores computed (their segment step, bins and detrending),
% zumka_lpsd's stats.dof.
%
%   nu = lpsd_plan_dof(L, nav, used)
%
% L, nav and used are lpsd_estimate's outputs (the segment lengths, the
% numbers of segments and the settings).  zumka_lcohere and zumka_ltfe take
% nu / 2 as the equivalent number of independent averages of a
% frequency.
  D = max(1, floor(L + 0.5) .* (1 - used.overlap / 100));
  nu = lpsd_window_dof(used.win, L, nav, D, used.m, used.dof_detrend);
end
