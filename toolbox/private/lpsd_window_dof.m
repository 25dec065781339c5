function nu = lpsd_window_dof(win, L, K, D, m, detrend, kind)
% LPSD_WINDOW_DOF  Degrees of freedom of each frequency of a plan, with the
% window the spectrum cores make for it.
%
%   nu = lpsd_window_dof(win, L, K, D, m, detrend)
%   nu = lpsd_window_dof(win, L, K, D)
%
% win is the window structure the cores were given (its name and psll
% are read, as the cores read them); L the segment lengths of the
% frequencies, K their numbers of averages, D the shifts between segment
% starts (the cores' max(1, floor(L + 0.5) (1 - overlap))), m the bins
% and detrend the cores' detrending (0 none, 1 mean, 2 linear; one value
% or one per frequency).  With m and detrend nu is the exact figure for
% white Gaussian noise of the average the cores compute: the window, the
% single-bin kernels at the phase step 2 pi m / L, their projection by
% the detrending, and the overlap of the segments, DC and fs/2 included
% (zumka_lpsd_core's 'dof' form of seven inputs).  Without them it is
% Welch's figure from the window's autocorrelation alone (the form of
% five inputs: 2K where the segments do not meet).

  nfft = L(:);
  if isempty(nfft)
    nu = zeros(0, 1);
    return
  end
  if nargin >= 7
    nu = zumka_lpsd_core('dof', win, double(nfft), double(K(:)), double(D(:)), ...
                         double(m(:)), double(detrend(:)), kind);
  elseif nargin >= 6
    nu = zumka_lpsd_core('dof', win, double(nfft), double(K(:)), double(D(:)), ...
                         double(m(:)), double(detrend(:)));
  else
    nu = zumka_lpsd_core('dof', win, double(nfft), double(K(:)), double(D(:)));
  end
end
