% The default spectrum against its peers, in one run on one machine:
% zumka_lpsd(x, 1000) with every default ('Progress', false) on one thread
% and on every CPU, Octave's pwelch (octave-signal) and scipy.signal.welch
% with a Hann window of 2^16 and of 2^20 samples and half overlap, on the
% same white-noise record of 1e6, 1e7 and 1e8 samples.  Every cell is the
% median of three calls; the table is printed in markdown at the end.
%
%   octave-cli --no-history --norc -q --eval \
%     "addpath([pwd '/toolbox'], [pwd '/build/octave']); run('bench/lpsd_octave/peers.m')"
%
% make bench runs it after the C++ benchmarks.
%
% The peers are called as their users call them, with what is needed to
% make them remove each segment's mean as zumka_lpsd does by default:
%   pwelch(x, hann(N, 'periodic'), 0.5, N, fs, 'short')
%   scipy.signal.welch(x, fs, window='hann', nperseg=N, noverlap=N//2)
% pwelch's threads are FFTW's (fftw('threads', n)); the rest of pwelch runs
% on one.  scipy runs on one thread (bench/lpsd_octave/peers_scipy.py, run by
% /usr/bin/python3, which reads the record from a temporary file).  A peer
% that is not installed is left out with "skipped: <why>".
%
% Environment:
%   PEERS_QUICK=1          leave out the 1e8-sample record (800 MB)
%   PEERS_SIZES="1e6 1e7"  other record lengths
%   PEERS_PYTHON=<path>    the Python with numpy and scipy (/usr/bin/python3)

fs = 1000;
reps = 3;
sizes = [1e6, 1e7, 1e8];
if any(strcmpi(getenv('PEERS_QUICK'), {'1', 'yes', 'true', 'on'}))
  sizes = sizes(sizes < 1e8);
end
if ~isempty(getenv('PEERS_SIZES'))
  sizes = str2num(['[' getenv('PEERS_SIZES') ']']);
end
all_cpus = nproc();
seglens = [2^16, 2^20];
here = fileparts(mfilename('fullpath'));
helper = fullfile(here, 'peers_scipy.py');
python = getenv('PEERS_PYTHON');
if isempty(python), python = '/usr/bin/python3'; end

% Which peers there are.
have_pwelch = false;
try
  pkg load signal
  have_pwelch = exist('pwelch') == 2 && exist('hann') == 2;
  if ~have_pwelch, why_pwelch = 'octave-signal is loaded but has no pwelch or hann'; end
catch err
  why_pwelch = sprintf('octave-signal does not load (%s); tools/install-deps.sh installs it', ...
                       strtrim(err.message));
end
have_fftw_threads = false;
if have_pwelch
  try
    fftw_threads0 = fftw('threads');
    fftw('threads', fftw_threads0);
    have_fftw_threads = true;
  catch err
    why_fftw = sprintf('this Octave cannot set FFTW''s threads (%s)', strtrim(err.message));
  end
end
if exist(python, 'file') ~= 2
  have_scipy = false;
  why_scipy = sprintf('%s not found', python);
else
  [st, out] = system(sprintf('"%s" "%s" --check 2>&1', python, helper));
  have_scipy = st == 0;
  if have_scipy
    scipy_version = strtrim(out);
  else
    why_scipy = strtrim(out);
  end
end

% The rows of the table: estimator, segment length, threads.
rows = struct('kind', {}, 'nseg', {}, 'threads', {}, 'label', {}, 'tlabel', {}, 'why', {});
rows(end + 1) = struct('kind', 'zumka', 'nseg', 0, 'threads', 1, ...
                       'label', '`zumka_lpsd(x, 1000)`', 'tlabel', '1', 'why', '');
rows(end + 1) = struct('kind', 'zumka', 'nseg', 0, 'threads', 0, ...
                       'label', '`zumka_lpsd(x, 1000)`', 'tlabel', sprintf('%d', all_cpus), 'why', '');
for N = seglens
  lab = sprintf('`pwelch`, Hann 2^%d', round(log2(N)));
  why = '';
  if ~have_pwelch, why = why_pwelch; end
  rows(end + 1) = struct('kind', 'pwelch', 'nseg', N, 'threads', 1, ...
                         'label', lab, 'tlabel', '1', 'why', why);
  if have_pwelch && ~have_fftw_threads, why = why_fftw; end
  rows(end + 1) = struct('kind', 'pwelch', 'nseg', N, 'threads', all_cpus, ...
                         'label', lab, 'tlabel', sprintf('%d (FFTW)', all_cpus), 'why', why);
end
for N = seglens
  why = '';
  if ~have_scipy, why = why_scipy; end
  rows(end + 1) = struct('kind', 'scipy', 'nseg', N, 'threads', 1, ...
                         'label', sprintf('`scipy.signal.welch`, Hann 2^%d', round(log2(N))), ...
                         'tlabel', '1', 'why', why);
end

fprintf('peers: %d CPUs, %s, Octave %s', all_cpus, ...
        strftime('%Y-%m-%d %H:%M UTC', gmtime(time())), OCTAVE_VERSION);
if have_pwelch, v = ver('signal'); fprintf(', signal %s', v.Version); end
if have_scipy, fprintf(', %s', scipy_version); end
fprintf('\n');
for i = 1:numel(rows)
  if ~isempty(rows(i).why)
    fprintf('  %s, threads %s: skipped: %s\n', rows(i).label, rows(i).tlabel, rows(i).why);
  end
end

med = nan(numel(rows), numel(sizes));
% A segment longer than the record: pwelch would pad the record with zeros
% and welch would shorten the segment, so neither estimate is the one asked for.
longer = [rows.nseg]' > sizes;
failed = {};
for j = 1:numel(sizes)
  nx = sizes(j);
  randn('state', 42);
  x = randn(nx, 1);
  % The record the scipy rows read: the same samples, written once.
  record = '';
  if have_scipy
    record = [tempname() '.f64'];
    [fid, msg] = fopen(record, 'w');
    if fid < 0, error('peers:record', 'peers: cannot write %s: %s', record, msg); end
    fwrite(fid, x, 'double', 0, 'ieee-le');
    fclose(fid);
  end
  scipy_done = false;
  for i = 1:numel(rows)
    r = rows(i);
    if ~isempty(r.why) || longer(i, j), continue; end
    t = nan(1, reps);
    try
      switch r.kind
        case 'zumka'
          for k = 1:reps
            tic0 = tic;
            P = zumka_lpsd(x, fs, 'Threads', r.threads, 'Progress', false);
            t(k) = toc(tic0);
            clear P
          end
        case 'pwelch'
          if have_fftw_threads, fftw('threads', r.threads); end
          w = hann(r.nseg, 'periodic');
          for k = 1:reps
            tic0 = tic;
            [P, f] = pwelch(x, w, 0.5, r.nseg, fs, 'short');
            t(k) = toc(tic0);
            clear P f
          end
          if have_fftw_threads, fftw('threads', fftw_threads0); end
        case 'scipy'
          if ~scipy_done
            % One helper process for all the scipy rows of this record.
            nsegs = [rows(strcmp({rows.kind}, 'scipy') & cellfun(@isempty, {rows.why}) ...
                          & ~longer(:, j)').nseg];
            cmd = sprintf('"%s" "%s" "%s" %g %d%s', python, helper, record, fs, reps, ...
                          sprintf(' %d', nsegs));
            [st, out] = system(cmd);
            if st ~= 0
              error('peers:scipy', '%s exited with %d: %s', helper, st, strtrim(out));
            end
            scipy_times = containers.Map('KeyType', 'double', 'ValueType', 'any');
            for line = strsplit(strtrim(out), "\n")
              v = sscanf(strrep(line{1}, 'welch', ''), '%f');
              scipy_times(v(1)) = v(2:end)';
            end
            scipy_done = true;
          end
          t = scipy_times(r.nseg);
      end
      med(i, j) = median(t);
      fprintf('  %g samples, %s, threads %s: median %.3f s (%s)\n', nx, r.label, ...
              r.tlabel, med(i, j), strtrim(sprintf('%.3f ', t)));
    catch err
      if strcmp(r.kind, 'pwelch') && have_fftw_threads, fftw('threads', fftw_threads0); end
      failed{end + 1} = sprintf('%g samples, %s, threads %s: %s', nx, r.label, r.tlabel, err.message);
      fprintf('  %s\n', failed{end});
      if strcmp(r.kind, 'scipy')
        % The helper failed for every scipy row of this record: do not run it again.
        scipy_done = true;
        scipy_times = containers.Map('KeyType', 'double', 'ValueType', 'any');
      end
    end
  end
  if ~isempty(record), delete(record); end
  clear x
end

% The table: seconds, median of reps calls.
heads = regexprep(arrayfun(@(n) sprintf('%.0e', n), sizes, 'UniformOutput', false), 'e\+0*', 'e');
fprintf('\n| estimator | threads |%s\n', sprintf(' %s samples |', heads{:}));
fprintf('|---|---|%s\n', repmat('---|', 1, numel(sizes)));
for i = 1:numel(rows)
  fprintf('| %s | %s |', rows(i).label, rows(i).tlabel);
  for j = 1:numel(sizes)
    if ~isempty(rows(i).why)
      fprintf(' skipped |');
    elseif longer(i, j)
      fprintf(' (segment > record) |');
    elseif isnan(med(i, j))
      fprintf(' failed |');
    elseif med(i, j) < 100
      fprintf(' %.3g s |', med(i, j));
    else
      fprintf(' %.0f s |', med(i, j));
    end
  end
  fprintf('\n');
end
if ~isempty(failed)
  error('peers:failed', 'peers: %d cells failed:\n  %s', numel(failed), strjoin(failed, "\n  "));
end
