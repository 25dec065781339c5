function nu = lpsd_dof(w, K, D)
% LPSD_DOF  Equivalent degrees of freedom of averaged, overlapped periodograms.
%
%   nu = lpsd_dof(w, K, D)
%
% w   the window samples (a vector), or a cell array of them, one window per
%     frequency
% K   the number of segments averaged (a positive integer)
% D   the shift between segment starts in samples, D >= 1, need not be an
%     integer: segment i starts at sample floor(i*D + 0.5), i = 0..K-1
% nu  the degrees of freedom, a column with one entry per frequency
%
% K and D are scalars or one entry per frequency; a scalar (or a single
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

  if ~iscell(w)
    w = {w};
  end
  n = max([numel(w), numel(K), numel(D)]);
  nu = zeros(n, 1);
  for j = 1:n
    nu(j) = dof_one(w{min(j, numel(w))}, K(min(j, numel(K))), D(min(j, numel(D))));
  end
end

function nu = dof_one(w, K, D)
  w = double(w(:));
  nfft = numel(w);
  K = double(K); D = double(D);
  if ~(K >= 1) || ~(D >= 1) || nfft < 1
    nu = NaN;
    return
  end
  % The lags below nfft between segment pairs and how many pairs have each.
  if D == fix(D)
    l = (1:min(K - 1, floor((nfft - 1) / D)))';
    lags = l * D;
    pairs = K - l;
  else
    t = floor((0:K-1)' * D + 0.5);
    lags = zeros(0, 1); pairs = zeros(0, 1);
    for l = 1:K-1
      d = t(1+l:K) - t(1:K-l);
      d = d(d < nfft);
      if isempty(d)
        break   % the lags grow with l
      end
      [u, ~, k] = unique(d);
      lags = [lags; u];   %#ok<AGROW> (a few lags per l)
      pairs = [pairs; accumarray(k(:), 1)];   %#ok<AGROW>
    end
    [lags, ~, k] = unique(lags);
    pairs = accumarray(k(:), pairs);
  end
  rho = autocorrelation(w, lags);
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
