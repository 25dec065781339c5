% The progress line of the LPSD functions.  Where the output is not a
% terminal (ctest's pipe, evalc) it is plain lines without control
% characters; on a terminal Octave writes it to the terminal itself,
% rewritten in place, and evalc takes none of it.  Timings are measured and
% printed, not asserted: a run of more than 3 s must have shown progress.
% The runs take the exact path ('Fast', false), the slower one, so that
% they last long enough to show the line.
zt('begin', 'octave_lpsd_progress');
randn('state', 3);
x = randn(4e5, 1);
y = x + randn(size(x));
[target, err] = readlink('/proc/self/fd/1');
on_terminal = err == 0 && ~isempty(regexp(target, '^/dev/(pts/\d+|tty\w*)$', 'once'));
duration = '([\d.]+ s|\d+ min \d\d s)';
running = @(fn) ['^' fn ': +\d+\.\d% done, ' duration ' elapsed, about ' duration ' left$'];
complete = @(fn) ['^' fn ': 100\.0% done, ' duration ' elapsed$'];

% function, call with 'Progress' true
cases = {
  'zumka_lpsd',    @(p) zumka_lpsd(x, 1000, 'HFT248D', 'Threads', 1, 'Fast', false, 'Progress', p)
  'zumka_lcohere', @(p) zumka_lcohere(x(1:2e5), y(1:2e5), 1000, 'HFT248D', 'Threads', 1, 'Fast', false, 'Progress', p)
};
for k = 1:size(cases, 1)
  [fn, call] = cases{k, :};
  t = tic();
  text = evalc('P = call(true);');
  took = toc(t);
  zt('check', ~any(text == 8 | text == 13 | text == 27), [fn ': no backspace, carriage return or escape']);
  lines = strsplit(text, "\n");
  lines = lines(~cellfun(@isempty, lines));
  if on_terminal
    zt('check', isempty(lines), [fn ': evalc takes nothing of the terminal''s line']);
  elseif took > 3
    zt('check', numel(lines) >= 2, sprintf('%s: progress shown in a run of %.1f s', fn, took));
    ok = true;
    for j = 1:numel(lines) - 1
      ok = ok && ~isempty(regexp(lines{j}, running(fn), 'once'));
    end
    zt('check', ok, [fn ': the lines of a running estimate']);
    zt('check', ~isempty(lines) && ~isempty(regexp(lines{end}, complete(fn), 'once')), ...
       [fn ': the last line says the run is complete']);
    if numel(lines) >= 2
      first = sscanf(regexprep(lines{1}, '^.*done, ', ''), '%f');
      fprintf('   %s: %d lines in %.1f s, the first at %.1f s\n', fn, numel(lines), took, first);
    end
  else
    fprintf('   %s: the run took %.1f s only; its lines are not checked\n', fn, took);
  end
  % 'Progress' false: nothing at all, and the same bits.
  t = tic();
  quiet = evalc('Q = call(false);');
  zt('check', isempty(quiet), sprintf('%s: ''Progress'', false prints nothing (%.1f s)', fn, toc(t)));
  zt('check', zt('same', P, Q), [fn ': the same spectrum with and without progress']);
end

% On a terminal (script(1) gives a child Octave one): the line is drawn
% with carriage returns, and ended by a newline before what comes next.
[status, ~] = system('command -v script >/dev/null 2>&1');
if status == 0
  out = [tempname() '.txt'];
  child = sprintf(['%s --no-history --no-gui --norc -q --eval "addpath(''%s'', ''%s''); ' ...
                   'randn(''state'', 3); x = randn(4e5, 1); P = zumka_lpsd(x, 1000, ''HFT248D'', ''Threads'', 1, ''Fast'', false); ' ...
                   'disp(''AFTER'')"'], ...
                  fullfile(OCTAVE_HOME(), 'bin', 'octave-cli'), fileparts(which('zumka_lpsd')), ...
                  fileparts(which('zumka_lpsd_core')));
  system(sprintf('script -qec %s %s </dev/null >/dev/null 2>&1', ...
                 ['''' strrep(child, '''', '''\''''') ''''], out));
  typed = '';
  if exist(out, 'file')
    typed = fileread(out);
    delete(out);
  end
  redraws = numel(regexp(typed, "\rzumka_lpsd: +\\d+\\.\\d% done, [^\r\n]* left\033\\[K"));
  zt('check', redraws >= 2, sprintf('terminal: the line redrawn in place (%d times)', redraws));
  zt('check', ~isempty(regexp(typed, "\rzumka_lpsd: 100\\.0% done, [^\r\n]* elapsed\033\\[K\r?\nAFTER", 'once')), ...
     'terminal: the complete line ended before the next output');
else
  fprintf('   no script(1): the terminal is not checked\n');
end
zt('end');
