function zumka_build(outdir, force)
% ZUMKA_BUILD  Build the toolbox's MEX plug-ins.
%
%   zumka_build(outdir)         builds zumka_specwin, zumka_lpsd_core,
%                               zumka_lcsd_core, miir_filter and
%                               miir_filtfilt into outdir
%   zumka_build(outdir, true)   rebuilds even when a plug-in is up to date
%
% Each plug-in's documentation M-file (specwin/zumka_specwin.m, ...) is
% copied beside it, so that help zumka_specwin shows its text.
%
% Runs unchanged in GNU Octave (mkoctfile --mex) and in MATLAB (mex).  Both
% compile the same sources with the same flags; results are only bit-exact
% without fused multiply-add contraction and without fast-math, so the
% compiler must honour -ffp-contract=off (GCC and Clang do).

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

  winlib = {'libSpecWin/src/tools.cpp', 'libSpecWin/src/windows.cpp', ...
            'libSpecWin/src/bessel.cpp', 'libSpecWin/src/kaiser.cpp', ...
            'specwin/window_code.cpp'};
  iirlib = {'iir/mIIRfilter.cpp', 'iir/mIIRfiltfilt.cpp', 'iir/mIIRfilterAdapt.cpp'};
  lpsdlib = {'lpsd/lpsd.cpp', 'lpsd/lpsd_sums.cpp', 'lpsd/lpsd_sums_sse2.cpp', ...
             'lpsd/lpsd_sums_avx2.cpp', 'lpsd/lpsd_sums_neon.cpp', 'lpsd/lpsd_bins.cpp', ...
             'lpsd/parallel_for.cpp', 'lpsd/available_cpus.cpp', 'lpsd/lcsd.cpp', ...
             'lpsd/lcsd_bins.cpp', 'lpsd/lpsd_cross_sums.cpp', 'lpsd/lpsd_inputs.cpp', ...
             'lpsd/available_memory.cpp'};
  common = {'host/mex_version.cpp'};
  plugins = { ...
    'zumka_specwin',   [{'specwin/zumka_specwin.cpp'}, winlib, common]; ...
    'zumka_lpsd_core', [{'lpsd/zumka_lpsd_core.cpp'}, lpsdlib, winlib, common]; ...
    'zumka_lcsd_core', [{'lpsd/zumka_lcsd_core.cpp'}, lpsdlib, winlib, common]; ...
    'miir_filter',     [{'iir/miir_filter.cpp', 'iir/miir_gateway.cpp'}, iirlib, common]; ...
    'miir_filtfilt',   [{'iir/miir_filtfilt.cpp', 'iir/miir_gateway.cpp'}, iirlib, common]};
  incdirs = {'compat', 'host', 'libSpecWin/src', 'specwin', 'lpsd', 'iir'};
  cxxflags = '-O2 -ffp-contract=off -fno-fast-math -fPIC -std=c++17 -Wall -Wextra -pthread';
  % zumka_lpsd_core runs threads (std::thread): link the thread library
  % where it is not part of the C library.
  libs = {};
  if isunix()
    libs = {'-lpthread'};
  end

  isoctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  if isoctave
    mexext_ = 'mex';
  else
    mexext_ = mexext();
  end

  here = pwd();
  cleanup = onCleanup(@() cd(here));
  cd(objdir);
  for p = 1:size(plugins, 1)
    name = plugins{p, 1};
    srcs = cellfun(@(s) fullfile(root, s), plugins{p, 2}, 'UniformOutput', false);
    headers = [dir(fullfile(root, 'host', '*.h')); dir(fullfile(root, 'libSpecWin', 'src', '*.h')); ...
               dir(fullfile(root, 'specwin', '*.h')); dir(fullfile(root, 'lpsd', '*.h')); ...
               dir(fullfile(root, 'iir', '*.h'))];
    target = fullfile(outdir, [name '.' mexext_]);
    missing = srcs(cellfun(@(s) ~exist(s, 'file'), srcs));
    if ~isempty(missing)
      fprintf('zumka_build: skipping %s, missing %s\n', name, strjoin(missing, ', '));
      continue;
    end
    copy_help(fullfile(root, fileparts(plugins{p, 2}{1})), name, outdir);
    if ~force && is_up_to_date(target, srcs, headers)
      continue;
    end
    incs = cellfun(@(d) ['-I' fullfile(root, d)], incdirs, 'UniformOutput', false);
    fprintf('zumka_build: %s\n', target);
    if isoctave
      setenv('CXXFLAGS', cxxflags);
      [out, status] = mkoctfile('--mex', '-DZUMKA_REAL_MEX', incs{:}, '-o', target, srcs{:}, libs{:});
      if status ~= 0
        error('zumka_build: building %s failed:\n%s', name, out);
      end
    else
      mex(['CXXFLAGS="$CXXFLAGS ' cxxflags '"'], '-DZUMKA_REAL_MEX', incs{:}, ...
          '-outdir', outdir, '-output', name, srcs{:}, libs{:});
    end
  end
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
