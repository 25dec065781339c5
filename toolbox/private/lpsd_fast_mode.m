function fast = lpsd_fast_mode(caller, opts, nch)
% LPSD_FAST_MODE  Whether the LPSD core of nch channels is to run in fast
% mode: opts.fast (true unless 'Fast', false was given).  Where the core
% was built without SLEEF it has no fast mode and takes the exact path; a
% caller who asked for 'Fast', true explicitly is told so once per session
% with the warning zumka:<caller>:noFastMode, a default request stays
% silent.
%
%   fast = lpsd_fast_mode(caller, opts, nch)

  persistent warned
  if isempty(warned)
    warned = struct();
  end
  fast = logical(opts.fast);
  if ~fast || ~opts.fast_given
    return;
  end
  if nch == 1
    has = zumka_lpsd_core('fast');
  else
    has = zumka_lcsd_core('fast');
  end
  if ~has && ~isfield(warned, caller)
    warned.(caller) = true;
    warning(['zumka:' caller ':noFastMode'], ...
            'zumka_%s: these plug-ins were built without SLEEF, so ''Fast'', true takes the exact path (see the README: fast mode)', ...
            caller);
  end
end
