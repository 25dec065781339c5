function [P, Pxx, enbw, nav, Pfull, Pxxfull, tone] = lpsd_stream_result(caller, S)
% LPSD_STREAM_RESULT  The core's results of a state, in physical units
% (the cores work with an integer fs: scaled as lpsd_estimate scales), and
% with the fitted mean divided out as lpsd_estimate divides it (the
% density by g, the white-noise share the mean keeps; the spectrum by the
% tone's share where it keeps at least half of it).
  try
    [P, Pxx, enbw, nav, ~, g, tone] = lpsd_stream_core(S, 'stream_result', S.state);
  catch err
    error(regexprep(err.identifier, '^zumka:l[pc]sd_core:', ['zumka:' caller ':']), '%s', ...
          regexprep(err.message, '^zumka_l[pc]sd_core: ### ', ['zumka_' caller ': ']));
  end
  if S.core.detrend > 0
    Pxx = Pxx ./ g;
    keep = tone >= 0.5;
    P(keep, :, :) = P(keep, :, :) ./ tone(keep);
  end
  if S.fs_core ~= S.fs
    Pxx = Pxx * (S.fs_core / S.fs);
    enbw = enbw * (S.fs / S.fs_core);
  end
  Pfull = P; Pxxfull = Pxx;
end
