function nu = lpsd_window_dof(win, L, K, D)
% LPSD_WINDOW_DOF  Degrees of freedom of each frequency of a plan (lpsd_dof),
% with the window the spectrum cores make for it.
%
%   nu = lpsd_window_dof(win, L, K, D)
%
% win is the window structure the cores were given (its name and psll
% are read, as the cores read them); L the segment lengths of the
% frequencies, K their numbers of averages, D the shifts between segment
% starts (columns of one entry per frequency).  Where the segments do not
% overlap (D >= L) or there is a single one, nu = 2K without a window.
% Windows of up to 4096 samples are made at their length; longer ones
% share a window of 4096 samples whose autocorrelation is taken at the
% scaled lags (lpsd_dof with its fourth input: within 1e-11 of the exact
% figure for Hanning and HFT248D).  The LPSD library computes nu
% (zumka_lpsd_core's 'dof' form), with the cores' own windows.

  nfft = L(:);
  if isempty(nfft)
    nu = zeros(0, 1);
    return
  end
  nu = zumka_lpsd_core('dof', win, double(nfft), double(K(:)), double(D(:)));
end
