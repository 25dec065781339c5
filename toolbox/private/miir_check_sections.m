function F = miir_check_sections(F, me)
% MIIR_CHECK_SECTIONS  A filter structure or array of them, its shape kept.
%
%   F = miir_check_sections(F, me)
%
% Refuses (zumka:<me>:badFilter) anything but a non-empty two-dimensional
% structure array whose first eight fields are the filter fields in the
% plug-ins' order, and returns it with only those eight fields (the plug-ins
% read no others).  The plug-in checks the values of each section.
  names = {'name'; 'fs'; 'ntaps'; 'a'; 'b'; 'gain'; 'histin'; 'histout'};
  if ~isstruct(F) || isempty(F) || ndims(F) > 2
    error(['zumka:' me ':badFilter'], '%s: F must be a filter structure or an array of them (miir_from_tf, miir_from_sos)', me);
  end
  f = fieldnames(F);
  if numel(f) < 8 || ~all(strcmp(f(1:8), names))
    error(['zumka:' me ':badFilter'], ...
          '%s: F must have the fields %s in this order (miir_from_tf, miir_from_sos make them)', me, strjoin(names.', ', '));
  end
  if numel(f) > 8
    F = rmfield(F, f(9:end));
  end
end
