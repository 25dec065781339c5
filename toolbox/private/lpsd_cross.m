function [Pxy, Pxx, Pyy, f, coh, nav, L, used] = lpsd_cross(caller, x, y, fs, args)
% LPSD_CROSS  Cross-spectral density of x and each column of y, and the
% two densities, for zumka_lcsd, zumka_ltfe and zumka_lcohere: one pass of
% zumka_lcsd_core over [x, y] on the plan of zumka_lpsd.
%
%   [Pxy, Pxx, Pyy, f, coh, nav, L, used] = lpsd_cross(caller, x, y, fs, args)
%
% Pxy(:, k) is the density of conj(X) .* Y_k, Pxx the density of x
% (nf x 1), Pyy(:, k) that of y's column k; f the frequencies of the plan;
% coh(:, k) the magnitude-squared coherence of x and y's column k; nav the
% number of averages (segments) of each frequency (nf x 1), overlapped
% ones counted; L the segment lengths and used the settings, as
% lpsd_estimate gives them (for lpsd_plan_dof).  args are the inputs after
% fs.
  [pos, opts] = lpsd_arguments(caller, args);
  nf = 1000;             % the plan's default until there is one
  if numel(pos) >= 2 && isnumeric(pos{2}) && isscalar(pos{2})
    nf = double(pos{2});
  end
  try
    X = lpsd_pair(caller, x, y, opts.channels);
    % x with itself, x with each y, each y with itself: 2 C + 1 pairs of
    % the C + 1 channels, not their square.
    ny = size(X, 2) - 1;
    k = (2:ny + 1)';
    pairs = [1, 1; ones(ny, 1), k; k, k];
    [~, Sxx, ~, f, L, nav, used] = lpsd_estimate(caller, X, fs, pos, opts, pairs);
    Pxx = real(Sxx(:, 1));
    Pxy = complex(Sxx(:, 2:ny + 1));
    Pyy = real(Sxx(:, ny + 2:end));
    coh = abs(Pxy) .^ 2 ./ (Pxx .* Pyy);
    if strcmp(used.average, 'median')
      % Medians of the parts need not obey |Pxy|^2 <= Pxx Pyy as means do.
      coh = min(coh, 1);
    end
  catch err
    C = 1 + size(y, 2) * (~isvector(y)) + isvector(y);
    lpsd_memory(caller, err, numel(x), C, nf, opts.threads, ...
                strcmp(opts.detrend, 'none') && isequal(opts.overlap, 0), 2 * C - 1);
    rethrow(err);
  end
end
