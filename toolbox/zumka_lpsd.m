function [Pxx, f, P, enbw] = zumka_lpsd(x, fs, win, Jdes, Kdes, Kmin)
% ZUMKA_LPSD  Power spectral density on a logarithmic frequency axis.
%
%   [Pxx, f, P, enbw] = zumka_lpsd(x, fs)
%   [Pxx, f, P, enbw] = zumka_lpsd(x, fs, win, Jdes, Kdes, Kmin)
%
% Plans the frequencies with zumka_lpsd_plan and runs zumka_lpsd_core on
% them, quietly (the progress lines of the plug-ins are not shown).
%
%   x     the data, a real vector (converted to double)
%   fs    the sampling frequency in Hz, a positive scalar
%   win   the window: a structure made by zumka_specwin, a window name
%         ('Hanning', 'HFT248D', 'Kaiser', 'Flattop', ...), or a cell
%         {name, psll} for a 'Kaiser' or 'Flattop' window of that peak
%         sidelobe level.  A bare 'Kaiser' or 'Flattop' takes the level 120
%         as zumka_specwin does.  Default 'Hanning'.
%   Jdes, Kdes, Kmin   as for zumka_lpsd_plan (defaults 1000, 100, 2)
%
%   Pxx   power spectral density in units^2/Hz, Jdes x 1
%   f     the frequencies in Hz, Jdes x 1
%   P     power spectrum in units^2 (a sine of amplitude A gives A^2/2)
%   enbw  equivalent noise bandwidth of each frequency in Hz
%
% zumka_lpsd_core computes with an integer sampling frequency.  For an fs
% that is not an integer (or is below 1) the core is run with fs = 1 and
% Pxx and enbw are scaled to the true fs; the plan itself does not depend
% on fs except through f.
%
% Example:
%   fs = 1000; t = (0:99999)' / fs;
%   x = randn(size(t)) + sin(2*pi*50*t);
%   [Pxx, f] = zumka_lpsd(x, fs, 'HFT248D', 300);
%   loglog(f, Pxx);
%
% See also ZUMKA_LPSD_PLAN, ZUMKA_LPSD_CORE, ZUMKA_SPECWIN.

  if nargin < 2
    error('zumka_lpsd: usage [Pxx, f, P, enbw] = zumka_lpsd(x, fs, win, Jdes, Kdes, Kmin)');
  end
  if nargin < 3 || isempty(win), win = 'Hanning'; end
  if nargin < 4, Jdes = []; end
  if nargin < 5, Kdes = []; end
  if nargin < 6, Kmin = []; end

  if ~isnumeric(x) || ~isreal(x) || ~isvector(x)
    error('zumka_lpsd: x must be a real vector');
  end
  x = double(x(:));
  if ~isnumeric(fs) || ~isreal(fs) || ~isscalar(fs) || ~isfinite(fs) || ~(fs > 0)
    error('zumka_lpsd: fs must be a positive finite scalar');
  end
  fs = double(fs);

  if ischar(win)
    win = window_struct(win, []);
  elseif iscell(win)
    if numel(win) ~= 2 || ~ischar(win{1}) || ~isnumeric(win{2}) || ~isscalar(win{2})
      error('zumka_lpsd: a window cell must be {name, psll}');
    end
    win = window_struct(win{1}, double(win{2}));
  elseif ~isstruct(win)
    error('zumka_lpsd: win must be a window structure, a window name or {name, psll}');
  end

  [f, r, m, L] = zumka_lpsd_plan(numel(x), fs, Jdes, Kdes, Kmin);

  if fs == fix(fs) && fs >= 1 && fs < 2^31
    fs_core = fs;
  else
    fs_core = 1;
  end
  P = []; Pxx = []; enbw = [];
  evalc('[P, Pxx, enbw] = zumka_lpsd_core(x, fs_core, f, r, m, L, win);');
  if fs_core ~= fs
    Pxx = Pxx * (fs_core / fs);
    enbw = enbw * (fs / fs_core);
  end
end

function w = window_struct(name, psll)
  % zumka_specwin's structure for the name; its length does not matter to
  % the core, which makes the window again for every frequency.
  if isempty(psll)
    cmd = 'w = zumka_specwin(name, 2);';
  else
    cmd = 'w = zumka_specwin(name, 2, psll);';
  end
  w = [];
  evalc(cmd);
end
