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
% Windows of up to Nexact samples are made at their length, one per
% distinct length; longer ones share a window of Nmodel samples whose
% autocorrelation is taken at the scaled lags (lpsd_dof with its fourth
% input: within 1e-11 of the exact figure for Hanning and HFT248D).

  Nexact = 4096; Nmodel = 4096;
  nfft = floor(L(:) + 0.5); K = K(:); D = D(:);
  nu = 2 * K;
  meet = K > 1 & D < nfft;
  short = meet & nfft <= Nexact;
  for n = unique(nfft(short))'
    idx = short & nfft == n;
    nu(idx) = lpsd_dof(samples(win, n), K(idx), D(idx));
  end
  long = meet & nfft > Nexact;
  if any(long)
    nu(long) = lpsd_dof(samples(win, Nmodel), K(long), D(long), nfft(long));
  end
end

function w = samples(win, n)
  % The n samples of the window the cores make: 'Kaiser' and 'Flattop'
  % for the level psll truncated toward zero, a catalogue name as it is.
  w1 = win(1);
  if any(strcmp(w1.name, {'Kaiser', 'Flattop'})) && isfield(w1, 'psll')
    cmd = 's = zumka_specwin(w1.name, n, fix(double(w1.psll)));';
  else
    cmd = 's = zumka_specwin(w1.name, n);';
  end
  s = [];
  evalc(cmd);
  w = s.win(:);
end
