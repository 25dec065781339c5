function nu = lpsd_dof(w, K, D, n)
% LPSD_DOF  Equivalent degrees of freedom of averaged, overlapped periodograms.
%
%   nu = lpsd_dof(w, K, D)
%   nu = lpsd_dof(w, K, D, n)
%
% w   the window samples (a vector), or a cell array of them, one window per
%     frequency
% K   the number of segments averaged (a positive integer)
% D   the shift between segment starts in samples, D >= 1, need not be an
%     integer: segment i starts at sample floor(i*D + 0.5), i = 0..K-1
% nu  the degrees of freedom, a column with one entry per frequency
%
% n   (optional) the window length of each frequency, when w is not the
%     window itself but its shape sampled at a moderate length M = numel(w)
%     (a single window; a cell is refused): rho at a lag t of the n-sample
%     window is then taken as the M-sample window's rho at t*M/n, from a
%     cubic spline through its lags 0..M.  That keeps long windows cheap;
%     with M = 4096 and n from 5000 to 2e5 it is within 1e-11 (relative)
%     of the exact figure for Hanning, HFT248D and most of the catalogue,
%     1e-7 for the roughest (Welch), 1e-8 for a Kaiser window of 30 dB.
%
% K, D and n are scalars or one entry per frequency; a scalar (or a single
% window) serves every frequency.
%
% For Gaussian noise whose spectrum is flat over the window's bandwidth, at
% frequencies a few bins away from DC and Nyquist, the periodograms of two
% segments whose starts lie t samples apart correlate with rho(t)^2, where
%   rho(t) = sum_n w(n) w(n+t) / sum_n w(n)^2
% is the window's normalised autocorrelation (rho(t) = 0 for t >= numel(w):
% the segments do not meet).  The average of K periodograms then has the
% variance of a chi-squared variable of
%   nu = 2K^2 / sum_{i,j} rho(t_i - t_j)^2
%      = 2K / (1 + 2 sum_{l=1}^{K-1} (1 - l/K) rho(l D)^2)   (integer D)
% degrees of freedom (2K without overlap).  For a shift D that is not an
% integer the lag between segments i and j is the actual difference of
% their starts, floor(i*D + 0.5) - floor(j*D + 0.5), which for i - j = l is
% floor(l*D) or one more; the pairs are counted at the lag they have.
%
% Only the lags below numel(w) count, about numel(w)/D of them per
% frequency (one for overlaps below 50 %); each rho is a dot product.  The
% LPSD library computes nu (zumka_lpsd_core's 'dof' form).

  if nargin >= 4
    if iscell(w)
      error('lpsd_dof: a model window (the 4th input) must be a single window');
    end
    nu = zumka_lpsd_core('dof', double(w(:)), double(K(:)), double(D(:)), double(n(:)));
    return
  end
  if ~iscell(w)
    nu = zumka_lpsd_core('dof', double(w(:)), double(K(:)), double(D(:)));
    return
  end
  cnt = max([numel(w), numel(K), numel(D)]);
  nu = zeros(cnt, 1);
  for j = 1:cnt
    wj = double(w{min(j, numel(w))});
    nu(j) = zumka_lpsd_core('dof', wj(:), double(K(min(j, numel(K)))), double(D(min(j, numel(D)))));
  end
end
