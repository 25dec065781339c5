function zumka_build(outdir, force)
% ZUMKA_BUILD  Build the toolbox's MEX plug-ins.
%
%   zumka_build(outdir)         builds zumka_specwin, zumka_lpsd_core,
%                               zumka_lcsd_core, miir_filter and
%                               miir_filtfilt into outdir
%   zumka_build(outdir, true)   rebuilds even when a plug-in is up to date
%
% Each plug-in's documentation M-file (mex/zumka_specwin.m, ...) is
% copied beside it, so that help zumka_specwin shows its text.
%
% Runs unchanged in GNU Octave (mkoctfile --mex) and in MATLAB (mex) on
% Linux, macOS and Windows (MATLAB's MinGW-w64 compiler; MSVC is untested).
% The sources of each plug-in and the compiler flags (optimisation level,
% language standard, numerical flags, warnings; a line of its own for
% MSVC) come from zumka_sources.txt at the top of the tree, which the CMake
% build reads too; the flags mex and mkoctfile would choose themselves are
% replaced. Results are only bit-exact without fused multiply-add
% contraction and without fast-math, so the compiler must honour
% -ffp-contract=off (GCC and Clang do). In Octave, mkoctfile's commands
% for a plug-in go to <outdir>/obj/<plug-in>.log.
%
% Example:
%   zumka_build(fullfile(pwd, 'plugins'));
%   addpath(fullfile(pwd, 'plugins'));

  if nargin < 1 || isempty(outdir)
    outdir = fullfile(fileparts(fileparts(mfilename('fullpath'))), 'build', 'octave');
  end
  if nargin < 2
    force = false;
  end
  root = fileparts(fileparts(mfilename('fullpath')));
  if ~exist(outdir, 'dir')
    mkdir(outdir);
  end
  objdir = fullfile(outdir, 'obj');
  if ~exist(objdir, 'dir')
    mkdir(objdir);
  end

  listfile = fullfile(root, 'zumka_sources.txt');
  list = read_source_list(listfile);
  incdirs = list.include;
  for flag = {'-ffp-contract=off', '-fno-fast-math'}
    if ~any(strcmp(list.flags, flag{1}))
      error('zumka_build: the flags of %s must include %s', listfile, flag{1});
    end
  end
  for flag = {'/fp:precise', '/fp:contract-'}
    if ~any(strcmp(list.msvc, flag{1}))
      error('zumka_build: the msvc flags of %s must include %s', listfile, flag{1});
    end
  end
  isoctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  compiler = 'gcc';
  if ~isoctave && ispc()
    % MATLAB on Windows: MinGW-w64 (the supported add-on, a posix-threads
    % build of GCC) or MSVC (untested).
    cc = mex.getCompilerConfigurations('C++', 'Selected');
    if isempty(cc) || ~strncmpi(cc.ShortName, 'mingw', 5)
      compiler = 'msvc';
    end
  end
  cxxflags = strjoin([list.flags, list.warnings], ' ');
  ldflags = '';
  if ~ispc()
    cxxflags = [cxxflags ' -fPIC'];
  elseif strcmp(compiler, 'gcc')
    % The C++ and thread runtimes linked in, so that the plug-ins need no
    % MinGW DLLs beside them.
    ldflags = '-static-libgcc -static-libstdc++ -Wl,-Bstatic -lpthread -Wl,-Bdynamic';
  end
  plugins = list.plugins;

  if isoctave
    mexext_ = 'mex';
  else
    mexext_ = mexext();
  end

  here = pwd();
  cleanup = onCleanup(@() cd(here));
  cd(objdir);
  headers = dir(listfile); % a changed list rebuilds everything
  for d = 1:numel(incdirs)
    headers = [headers; dir(fullfile(root, incdirs{d}, '*.h'))]; %#ok<AGROW>
  end
  for p = 1:numel(plugins)
    name = plugins(p).name;
    srcs = cellfun(@(s) fullfile(root, s), plugins(p).sources, 'UniformOutput', false);
    libs = {};
    if plugins(p).threads && isunix()
      libs = {'-lpthread'};
    end
    flags = cxxflags;
    if plugins(p).threads && ~strcmp(compiler, 'msvc')
      flags = [flags ' -pthread'];
    end
    % Optional libraries (SLEEF for the LPSD cores' fast mode): where one is
    % found, its define, include directory and library; else the sources
    % compile their fallback.
    opt_args = {};
    for o = 1:numel(plugins(p).optionals)
      dep = find_optional(plugins(p).optionals{o}, compiler);
      if dep.found
        opt_args = [opt_args, {['-D' list.optional.(plugins(p).optionals{o}) '=1']}, dep.args]; %#ok<AGROW>
      end
    end
    target = fullfile(outdir, [name '.' mexext_]);
    missing = srcs(cellfun(@(s) ~exist(s, 'file'), srcs));
    if ~isempty(missing)
      fprintf('zumka_build: skipping %s, missing %s\n', name, strjoin(missing, ', '));
      continue;
    end
    copy_help(fileparts(srcs{1}), name, outdir);
    if ~force && is_up_to_date(target, srcs, headers)
      continue;
    end
    incs = cellfun(@(d) ['-I' fullfile(root, d)], incdirs, 'UniformOutput', false);
    fprintf('zumka_build: %s\n', target);
    if isoctave
      % CXXFLAGS replaces mkoctfile's own (-g -O2 ...).
      setenv('CXXFLAGS', flags);
      [out, status] = mkoctfile('-v', '--mex', '-DZUMKA_REAL_MEX', incs{:}, opt_args{:}, '-o', target, srcs{:}, libs{:});
      write_log(fullfile(objdir, [name '.log']), out);
      if status ~= 0
        error('zumka_build: building %s failed:\n%s', name, out);
      end
    elseif strcmp(compiler, 'msvc')
      % -lut: libut's utIsInterruptPending, the interrupt the LPSD plug-ins
      % poll (mex/gw_interrupt.h).
      % OPTIMFLAGS="" drops mex's optimisation flags: the list has its own.
      mex('OPTIMFLAGS=""', ['COMPFLAGS="$COMPFLAGS ' strjoin(list.msvc, ' ') '"'], '-DZUMKA_REAL_MEX', incs{:}, ...
          opt_args{:}, '-outdir', outdir, '-output', name, srcs{:}, '-lut');
    else
      mex('CXXOPTIMFLAGS=""', ['CXXFLAGS="$CXXFLAGS ' flags '"'], ['LDFLAGS="$LDFLAGS ' ldflags '"'], ...
          '-DZUMKA_REAL_MEX', incs{:}, opt_args{:}, '-outdir', outdir, '-output', name, srcs{:}, libs{:}, '-lut');
    end
  end
end

function write_log(file, text)
  fid = fopen(file, 'w');
  if fid < 0
    error('zumka_build: cannot write %s', file);
  end
  fprintf(fid, '%s', text);
  fclose(fid);
end

function copy_help(srcdir, name, outdir)
  % The plug-in's documentation M-file, beside its gateway source, goes into
  % the plug-in's folder: there help shows its text while a call runs the
  % plug-in (an M-file in another folder earlier on the path would shadow
  % the plug-in instead).
  src = fullfile(srcdir, [name '.m']);
  if exist(src, 'file')
    [ok, msg] = copyfile(src, fullfile(outdir, [name '.m']));
    if ~ok
      error('zumka_build: copying the help of %s failed: %s', name, msg);
    end
  end
end

% The plug-ins of zumka_sources.txt: name, every source (its own, those of
% the libraries it uses, transitively, and the common ones) and whether it
% runs threads; the compiler flags, warnings, MSVC flags and the include
% directories.
function list = read_source_list(file)
  text = fileread(file);
  lines = regexp(text, '\r?\n', 'split');
  list = struct('flags', {{}}, 'warnings', {{}}, 'msvc', {{}}, 'include', {{}}, 'optional', struct());
  common = {};
  libs = struct();
  plugs = {};
  for i = 1:numel(lines)
    line = strtrim(lines{i});
    if isempty(line) || line(1) == '#'
      continue;
    end
    colon = find(line == ':', 1);
    if isempty(colon)
      error('zumka_build: cannot read ''%s'' in %s', line, file);
    end
    head = strsplit(strtrim(line(1:colon - 1)));
    rest = strsplit(line(colon + 1:end), '|');
    items = words(rest{1});
    uses = {};
    if numel(rest) > 1
      uses = words(rest{2});
    end
    kind = head{1};
    name = '';
    if numel(head) > 1
      name = head{2};
    end
    switch kind
      case 'flags'
        list.flags = items;
      case 'warnings'
        list.warnings = items;
      case 'msvc'
        list.msvc = items;
      case 'include'
        list.include = items;
      case 'common'
        common = items;
      case 'optional'
        list.optional.(name) = strjoin(items, ' ');
      case 'lib'
        libs.(name) = struct('sources', {items}, 'uses', {uses});
      case 'plugin'
        plugs(end + 1, :) = {name, items, uses}; %#ok<AGROW>
      otherwise
        error('zumka_build: unknown entry ''%s'' in %s', kind, file);
    end
  end
  list.plugins = struct('name', {}, 'sources', {}, 'threads', {}, 'optionals', {});
  for p = 1:size(plugs, 1)
    [srcs, threads, optionals] = expand_uses(libs, list.optional, plugs{p, 3});
    list.plugins(p).name = plugs{p, 1};
    list.plugins(p).sources = unique_stable([plugs{p, 2}, srcs, common]);
    list.plugins(p).threads = threads;
    list.plugins(p).optionals = unique_stable(optionals);
  end
end

function [srcs, threads, optionals] = expand_uses(libs, optional, uses)
  srcs = {};
  threads = false;
  optionals = {};
  for u = 1:numel(uses)
    if strcmp(uses{u}, 'threads')
      threads = true;
    elseif isfield(optional, uses{u})
      optionals{end + 1} = uses{u}; %#ok<AGROW>
    else
      [s, t, o] = expand_uses(libs, optional, libs.(uses{u}).uses);
      srcs = [srcs, libs.(uses{u}).sources, s]; %#ok<AGROW>
      threads = threads || t;
      optionals = [optionals, o]; %#ok<AGROW>
    end
  end
end

% An optional library NAME: pkg-config's module NAME, else the header
% NAME.h and the library in the usual places (Debian and Ubuntu, with
% their multiarch folders; Homebrew; MSYS2's mingw64).  The environment
% variable ZUMKA_WITH_<NAME>=0 builds without it.  args: the compiler and
% linker arguments.
function dep = find_optional(name, compiler)
  dep = struct('found', false, 'args', {{}});
  if strcmp(getenv(['ZUMKA_WITH_' upper(name)]), '0') || strcmp(compiler, 'msvc')
    return;
  end
  [st, cflags] = system(['pkg-config --cflags ' name]);
  [st2, lflags] = system(['pkg-config --libs ' name]);
  if st == 0 && st2 == 0
    dep.found = true;
    dep.args = [words(cflags), words(lflags)];
    return;
  end
  roots = {'/usr', '/usr/local', '/opt/homebrew', '/opt/local', 'C:/msys64/mingw64'};
  [~, triplet] = system('gcc -dumpmachine');
  triplet = strtrim(triplet);
  for r = 1:numel(roots)
    for sub = {triplet, ''}
      inc = fullfile(roots{r}, 'include', sub{1});
      lib = fullfile(roots{r}, 'lib', sub{1});
      if exist(fullfile(inc, [name '.h']), 'file') && ...
         (~isempty(dir(fullfile(lib, ['lib' name '.*']))))
        dep.found = true;
        dep.args = {['-I' inc], ['-L' lib], ['-l' name]};
        return;
      end
    end
  end
end

function w = words(s)
  w = strsplit(strtrim(s));
  w = w(~cellfun(@isempty, w));
end

function out = unique_stable(c)
  out = {};
  for i = 1:numel(c)
    if ~any(strcmp(out, c{i}))
      out{end + 1} = c{i}; %#ok<AGROW>
    end
  end
end

function ok = is_up_to_date(target, srcs, headers)
  ok = false;
  t = dir(target);
  if isempty(t)
    return;
  end
  newest = max([headers.datenum]);
  for i = 1:numel(srcs)
    s = dir(srcs{i});
    newest = max([newest, s.datenum]);
  end
  ok = t.datenum > newest;
end
