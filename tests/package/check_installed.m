% check_installed(prefix, plugins): after pkg load zumka, every plug-in (a
% cell array of names, those of zumka_sources.txt) and every
% M-file of the package comes from the package's folder under prefix, each
% plug-in sits beside its documentation M-file where the package ships one,
% and help works for every M-file the package ships (its text is the first
% comment block of the file).
function check_installed(prefix, plugins)
  zt('begin', 'installed package');
  info = pkg('list', 'zumka');
  zt('check', numel(info) == 1, 'one zumka package in the fresh prefix');
  inst = info{1}.dir;
  zt('check', strncmp(inst, prefix, numel(prefix)), 'installed under the fresh prefix');
  for i = 1:numel(plugins)
    p = plugins{i};
    zt('check', exist(p) == 3, [p ' is a plug-in']);
    where = which(p);
    zt('check', strncmp(where, prefix, numel(prefix)), [p ' is the installed one: ' where]);
    if exist(fullfile(inst, [p '.m']), 'file')
      zt('check', strcmp(fileparts(where), inst), [p ' sits beside its documentation M-file']);
    end
  end
  mfiles = dir(fullfile(inst, '*.m'));
  zt('check', numel(mfiles) >= 2, 'the package ships M-files');
  for i = 1:numel(mfiles)
    [~, name] = fileparts(mfiles(i).name);
    zt('check', strncmp(which(name), inst, numel(inst)), [name ' is the installed one']);
    text = help(name);
    want = first_help_line(fullfile(inst, mfiles(i).name));
    zt('check', ~isempty(want), [name '.m has a help text']);
    zt('check', ~isempty(strfind(text, want)), ['help ' name ' shows its text']);
  end
  zt('end');
end

function line = first_help_line(file)
  line = '';
  f = fopen(file, 'r');
  c = onCleanup(@() fclose(f));
  while true
    l = fgetl(f);
    if ~ischar(l)
      return;
    end
    l = strtrim(l);
    if strncmp(l, '%', 1)
      line = strtrim(regexprep(l, '^%+', ''));
      if ~isempty(line)
        return;
      end
    elseif ~isempty(l) && isempty(regexp(l, '^function', 'once'))
      return;
    end
  end
end
