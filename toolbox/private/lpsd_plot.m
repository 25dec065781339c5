function lpsd_plot(kind, f, A, extra, units)
% LPSD_PLOT  What zumka_lpsd, zumka_lcsd, zumka_ltfe and zumka_lcohere draw
% when called without outputs, in the current axes (a new figure when there
% is none; 'hold on' is kept), with labelled axes and units.
%
%   lpsd_plot('lpsd', f, Pxx, stats, units)   the densities (one line per
%        channel) on log-log axes: units 'asd' the amplitude spectral
%        density sqrt(Pxx) in units/sqrt(Hz), 'psd' Pxx in units^2/Hz, 'db'
%        10 log10(Pxx) on a logarithmic frequency axis; with
%        one channel its confidence interval (stats.ci) as dashed lines
%   lpsd_plot('lcsd', f, Pxy)     |Pxy| on log-log axes, one line per pair
%        (nf x K, or the pairs above the diagonal of nf x C x C)
%   lpsd_plot('ltfe', f, H)       |H| on log-log axes above its phase in
%        degrees on a logarithmic frequency axis
%   lpsd_plot('lcohere', f, coh)  the coherence, 0 to 1, on a logarithmic
%        frequency axis
  names = {};
  switch kind
    case 'lpsd'
      lo = squeeze(extra.ci(:, 1, :));
      hi = squeeze(extra.ci(:, 2, :));
      draw = @loglog;
      if strcmp(units, 'asd')
        A = sqrt(A); lo = sqrt(lo); hi = sqrt(hi);
        what = 'Amplitude spectral density (units/Hz^{1/2})';
      elseif strcmp(units, 'db')
        A = 10 * log10(A); lo = 10 * log10(lo); hi = 10 * log10(hi);
        what = 'Power spectral density (dB re 1 units^2/Hz)';
        draw = @semilogx;
      else
        what = 'Power spectral density (units^2/Hz)';
      end
      ax = newplot();
      h = draw(ax, f, A);
      names = channel_names(size(A, 2));
      if size(A, 2) == 1
        held = ishold(ax);
        hold(ax, 'on');
        c = get(h(1), 'color');
        b = draw(ax, f, [lo, hi], '--', 'color', c);
        if ~held
          hold(ax, 'off');
        end
        h = [h; b(1)];
        names = {sprintf('%s window, %g %% overlap', extra.window, extra.overlap), ...
                 sprintf('%g %% confidence', 100 * extra.confidence)};
      end
      title(ax, strtrim(strtok(what, '(')));
      ylabel(ax, what);
    case 'lcsd'
      [A, names] = pairs(A);
      ax = newplot();
      h = loglog(ax, f, abs(A));
      title(ax, 'Cross-spectral density');
      ylabel(ax, 'Cross-spectral density magnitude (units^2/Hz)');
    case 'ltfe'
      fig = gcf();
      clf(fig);
      ax = subplot(2, 1, 1, 'parent', fig);
      h = loglog(ax, f, abs(A));
      title(ax, 'Transfer function estimate');
      ylabel(ax, 'Magnitude');
      grid(ax, 'on');
      names = output_names(size(A, 2));
      if ~isempty(names)
        legend(ax, h, names);
      end
      xlabel(ax, 'Frequency (Hz)');
      ax = subplot(2, 1, 2, 'parent', fig);
      h = semilogx(ax, f, unwrap(angle(A)) * (180 / pi));
      ylabel(ax, 'Phase (degrees)');
      names = {};
    case 'lcohere'
      ax = newplot();
      h = semilogx(ax, f, A);
      ylim(ax, [0, 1]);
      title(ax, 'Magnitude-squared coherence');
      ylabel(ax, 'Coherence');
      names = output_names(size(A, 2));
  end
  xlabel(ax, 'Frequency (Hz)');
  grid(ax, 'on');
  if ~isempty(names)
    legend(ax, h, names);
  end
end

function names = channel_names(C)
  names = {};
  if C > 1
    names = arrayfun(@(c) sprintf('channel %d', c), 1:C, 'UniformOutput', false);
  end
end

function names = output_names(K)
  names = {};
  if K > 1
    names = arrayfun(@(k) sprintf('y(:, %d)', k), 1:K, 'UniformOutput', false);
  end
end

function [B, names] = pairs(A)
  % nf x K as it is; nf x C x C: its pairs (a, b) with a < b.
  if ndims(A) < 3
    B = A;
    names = output_names(size(A, 2));
    return;
  end
  C = size(A, 2);
  B = zeros(size(A, 1), 0);
  names = {};
  for a = 1:C
    for b = a + 1:C
      B(:, end + 1) = A(:, a, b);
      names{end + 1} = sprintf('%d-%d', a, b);
    end
  end
  if isempty(B)
    B = A(:, 1, 1);
    names = {};
  end
end
