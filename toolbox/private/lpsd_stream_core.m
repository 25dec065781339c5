function varargout = lpsd_stream_core(S, form, first, last, kept)
% LPSD_STREAM_CORE  One stream form of the core of S (zumka_lpsd_core for
% one channel, zumka_lcsd_core for several) on S's plan, window and
% options: first in the data's place, last (if given) after the options.
  if S.channels > 1
    core = @zumka_lcsd_core;
  else
    core = @zumka_lpsd_core;
  end
  args = {first, S.fs_core, S.f, S.r, S.m, S.L, S.win, S.threads, S.core};
  if nargin >= 4
    args{end + 1} = last;
  end
  if nargin >= 5 && ~isempty(kept)
    args{end + 1} = kept;
  end
  [varargout{1:max(1, nargout)}] = core(form, args{:});
end
