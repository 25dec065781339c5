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
% frequency (one for overlaps below 50 %); each rho is a dot product, or
% all come from one transform when that is cheaper.

  if nargin >= 4
    if iscell(w)
      error('lpsd_dof: a model window (the 4th input) must be a single window');
    end
    model = model_of(w);
    cnt = max([numel(K), numel(D), numel(n)]);
    nu = zeros(cnt, 1);
    for j = 1:cnt
      nu(j) = dof_one(model, K(min(j, numel(K))), D(min(j, numel(D))), n(min(j, numel(n))));
    end
    return
  end
  if ~iscell(w)
    w = {w};
  end
  cnt = max([numel(w), numel(K), numel(D)]);
  nu = zeros(cnt, 1);
  for j = 1:cnt
    wj = double(w{min(j, numel(w))});
    nu(j) = dof_one(wj(:), K(min(j, numel(K))), D(min(j, numel(D))), numel(wj));
  end
end

function model = model_of(w)
  % The spline through the normalised autocorrelation of the model window
  % at the lags 0..M (0 at M, where the segments no longer meet).
  w = double(w(:));
  M = numel(w);
  N = 2 ^ nextpow2(2 * M);
  a = real(ifft(abs(fft(w, N)) .^ 2));
  rho = [a(1:M) / a(1); 0];
  pp = spline((0:M)', rho);
  model = struct('M', M, 'coefs', pp.coefs);   % piece k on [k-1, k]
end

function nu = dof_one(w, K, D, nfft)
  % w: the window samples (a column of nfft), or a model structure.
  K = double(K); D = double(D); nfft = double(nfft);
  if ~(K >= 1) || ~(D >= 1) || ~(nfft >= 1)
    nu = NaN;
    return
  end
  % The lags below nfft between segment pairs and how many pairs have each.
  if D == fix(D)
    l = (1:min(K - 1, floor((nfft - 1) / D)))';
    lags = l * D;
    pairs = K - l;
  else
    % For i - j = l the lag is floor(l*D) or one more: two values at most.
    t = floor((0:K-1)' * D + 0.5);
    lags = zeros(0, 1); pairs = zeros(0, 1);
    for l = 1:K-1
      d = t(1+l:K) - t(1:K-l);
      a = min(d);
      if a >= nfft
        break   % the lags grow with l
      end
      above = sum(d > a);
      lags = [lags; a; a + 1];   %#ok<AGROW> (a few lags per l)
      pairs = [pairs; K - l - above; above];   %#ok<AGROW>
    end
    keep = pairs > 0 & lags < nfft;
    [lags, ~, k] = unique(lags(keep));
    pairs = accumarray(k(:), pairs(keep));
  end
  if isstruct(w)
    tau = lags * (w.M / nfft);
    k = min(floor(tau), w.M - 1);
    x = tau - k;
    c = w.coefs(k + 1, :);
    rho = ((c(:, 1) .* x + c(:, 2)) .* x + c(:, 3)) .* x + c(:, 4);
  else
    rho = autocorrelation(w, lags);
  end
  nu = 2 * K / (1 + 2 * sum((pairs / K) .* rho .^ 2));
end

function rho = autocorrelation(w, lags)
  % rho at the given lags (0 < lag < numel(w)), normalised to rho(0) = 1.
  nfft = numel(w);
  rho = zeros(size(lags));
  if isempty(lags)
    return
  end
  s2 = w' * w;
  N = 2 ^ nextpow2(nfft + max(lags));   % no wrap-around at these lags
  if numel(lags) * nfft <= 5 * N * log2(N)
    for k = 1:numel(lags)
      t = lags(k);
      rho(k) = (w(1:nfft-t)' * w(1+t:nfft)) / s2;
    end
  else
    a = real(ifft(abs(fft(w, N)) .^ 2));
    rho = a(lags + 1) / s2;
  end
end
