function [Pxy, Pxx, Pyy, f, coh, nav] = lpsd_cross(caller, x, y, fs, args)
% LPSD_CROSS  Cross-spectral density of x and each column of y, and the
% two densities, for zumka_lcsd, zumka_ltfe and zumka_lcohere: one pass of
% zumka_lcsd_core over [x, y] on the plan of zumka_lpsd.
%
%   [Pxy, Pxx, Pyy, f, coh, nav] = lpsd_cross(caller, x, y, fs, args)
%
% Pxy(:, k) is the density of conj(X) .* Y_k, Pxx the density of x
% (nf x 1), Pyy(:, k) that of y's column k; f the frequencies of the plan;
% coh(:, k) the magnitude-squared coherence of x and y's column k; nav the
% number of averages (segments) of each frequency (nf x 1), overlapped
% ones counted.  args are the inputs after fs.
  [pos, opts] = lpsd_arguments(caller, args);
  nf = 1000;             % the plan's default until there is one
  if numel(pos) >= 2 && isnumeric(pos{2}) && isscalar(pos{2})
    nf = double(pos{2});
  end
  try
    X = lpsd_pair(caller, x, y, opts.channels);
    [~, Sxx, ~, f, ~, nav] = lpsd_estimate(caller, X, fs, pos, opts);
    ny = size(X, 2) - 1;
    nf = numel(f);
    Pxy = complex(zeros(nf, ny));
    Pyy = zeros(nf, ny);
    for k = 1:ny
      Pxy(:, k) = Sxx(:, 1, k + 1);
      Pyy(:, k) = real(Sxx(:, k + 1, k + 1));
    end
    Pxx = real(Sxx(:, 1, 1));
    coh = abs(Pxy) .^ 2 ./ (Pxx .* Pyy);
  catch err
    lpsd_memory(caller, err, numel(x), 1 + size(y, 2) * (~isvector(y)) + isvector(y), nf, ...
                opts.threads, strcmp(opts.detrend, 'none') && isequal(opts.overlap, 0));
    rethrow(err);
  end
end
