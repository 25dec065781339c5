function name = zumka_check_window(name, caller, varargin)
% ZUMKA_CHECK_WINDOW  Refuse a window name that names no window.
%
%   name = zumka_check_window(name)
%   name = zumka_check_window(name, caller)
%
% Returns name when it is a catalogue name of zumka_specwin (as listed by
% zumka_specwin()), 'Kaiser' or 'Flattop', compared exactly (letter case
% matters, as in the plug-ins).  Any other name is an error that names the
% closest valid names: with letters compared regardless of case, the names
% equal to it if there are any, else the names that begin with it, else the
% names within one of the smallest edit distance; at most three.  A name of
% more than 60 characters (more than the message shows, and far longer than
% every window name) is compared with none, and the message says so.
%
% The plug-ins zumka_specwin and zumka_lpsd_core give the flat-top window
% HFT90D (or the flat-top choice for the structure's psll) for a name
% outside the catalogue; the M functions that take a window name call this
% first, so that a mistyped name ('hann', 'hanning', 'kaiser') is an error
% instead of a plausible wrong spectrum.
%
%   caller   the name of the calling function, used in the message and the
%            error identifier (default 'zumka_check_window'): the identifier
%            is zumka:<caller without its zumka_ prefix>:unknownWindow, for
%            example zumka:lpsd:unknownWindow from zumka_lpsd.
%
% Example:
%   zumka_check_window('Hanning')           % returns 'Hanning'
%   try
%     zumka_check_window('hann', 'zumka_lpsd');
%   catch err
%     disp(err.message)  % zumka_lpsd: unknown window 'hann'; the closest name is 'Hanning' ...
%   end
%
% See also ZUMKA_SPECWIN, ZUMKA_LPSD.

  if nargin < 1 || nargin > 2
    error('zumka:check_window:usage', 'zumka_check_window: usage name = zumka_check_window(name, caller)');
  end
  if nargin < 2 || isempty(caller)
    caller = 'zumka_check_window';
  elseif ~ischar(caller) || size(caller, 1) ~= 1 || ndims(caller) > 2 || isempty(regexp(caller, '^\w{1,63}$', 'once'))
    error('zumka:check_window:badCaller', 'zumka_check_window: caller must be a function name (a character row)');
  end
  id = ['zumka:' regexprep(caller, '^zumka_', '') ':unknownWindow'];
  if ~ischar(name) || ndims(name) > 2 || (~isempty(name) && size(name, 1) ~= 1)
    error(['zumka:' regexprep(caller, '^zumka_', '') ':windowName'], ...
          '%s: a window name must be a character row', caller);
  end
  valid = [cellstr(zumka_specwin()); {'Kaiser'; 'Flattop'}];
  if any(strcmp(name, valid))
    return;
  end
  if numel(name) > 60
    % Every window name is far shorter: no edit distance tells which is meant.
    which = sprintf('a name of %d characters is far longer than any window name', numel(name));
  else
    close = closest_names(name, valid, 3);
    if numel(close) == 1
      which = sprintf('the closest name is ''%s''', close{1});
    else
      which = ['the closest names are ' strjoin(cellfun(@(c) ['''' c ''''], close, ...
               'UniformOutput', false), ', ')];
    end
  end
  shown = name;
  if numel(shown) > 60
    shown = [shown(1:60) '...'];
  end
  error(id, ['%s: unknown window ''%s''; %s (zumka_specwin() lists the catalogue; ' ...
             '''Kaiser'' and ''Flattop'' design a window for a sidelobe level)'], caller, shown, which);
end

function close = closest_names(name, valid, most)
  % The rule of the plug-in's warning: letters folded to lower case; the
  % equal names, else the names that begin with name, else the names within
  % one of the smallest edit distance, nearest first; ties in list order.
  s = lower(name);
  score = zeros(numel(valid), 1);
  for i = 1:numel(valid)
    t = lower(valid{i});
    d = edit_distance(s, t);
    if d == 0
      score(i) = 0;
    elseif numel(s) <= numel(t) && all(t(1:numel(s)) == s)
      score(i) = 1;
    else
      score(i) = 2 + d;
    end
  end
  best = min(score);
  if best < 2
    limit = best;
  else
    limit = best + 1;
  end
  [sorted, order] = sort(score);        % stable: ties keep the list order
  order = order(sorted <= limit);
  close = valid(order(1:min(most, numel(order))));
end

%!assert (zumka_check_window('Hanning'), 'Hanning')
%!assert (zumka_check_window('HFT248D', 'zumka_lcsd'), 'HFT248D')
%!assert (zumka_check_window('Kaiser'), 'Kaiser')
%!assert (zumka_check_window('Flattop'), 'Flattop')
%!error <closest name is 'Hanning'> zumka_check_window('hanning')
%!error id=zumka:check_window:unknownWindow zumka_check_window('Blackman')
%!error id=zumka:lpsd:unknownWindow zumka_check_window('hft', 'zumka_lpsd')
%!error id=zumka:lcsd:windowName zumka_check_window(3, 'zumka_lcsd')
%!error <a name of 20000 characters is far longer> zumka_check_window(repmat('a', 1, 20000))
