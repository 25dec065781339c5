function n = lpsd_default_threads()
% LPSD_DEFAULT_THREADS  The thread count of the LPSD functions when none is
% asked for: nproc in Octave, maxNumCompThreads in MATLAB (1 to 1024).
  if exist('OCTAVE_VERSION', 'builtin') ~= 0
    n = nproc();
  else
    n = maxNumCompThreads();
  end
  n = max(1, min(1024, double(n)));
end
