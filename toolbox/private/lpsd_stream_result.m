function [P, Pxx, enbw, nav, Pfull, Pxxfull] = lpsd_stream_result(caller, S)
% LPSD_STREAM_RESULT  The core's results of a state, in physical units
% (the cores work with an integer fs: scaled as lpsd_estimate scales).
  try
    [P, Pxx, enbw, nav] = lpsd_stream_core(S, 'stream_result', S.state);
  catch err
    error(regexprep(err.identifier, '^zumka:l[pc]sd_core:', ['zumka:' caller ':']), '%s', ...
          regexprep(err.message, '^zumka_l[pc]sd_core: ### ', ['zumka_' caller ': ']));
  end
  if S.fs_core ~= S.fs
    Pxx = Pxx * (S.fs_core / S.fs);
    enbw = enbw * (S.fs / S.fs_core);
  end
  Pfull = P; Pxxfull = Pxx;
end
