function check_window_level(caller, name, psll)
  % CHECK_WINDOW_LEVEL  Refuse a level outside what the window library designs.
  %
  %   check_window_level(caller, name, psll)
  %
  % caller is the function's name without the zumka_ prefix, used in the
  % message and the identifier zumka:<caller>:badLevel.  The sidelobe level of a 'Kaiser' or 'Flattop' request: the window
  % library designs them for 25 to 250 dB (the level truncated toward zero).
  if ~any(strcmp(name, {'Kaiser', 'Flattop'}))
    return;
  end
  if ~isfinite(psll) || fix(psll) < 25 || fix(psll) > 250
    error(['zumka:' caller ':badLevel'], ...
          'zumka_%s: the sidelobe level of a ''%s'' window must be from 25 to 250 dB (got %g)', ...
          caller, name, psll);
  end
  persistent top       % the flat-top of the catalogue with the lowest sidelobes
  if strcmp(name, 'Flattop')
    if isempty(top)
      w = [];
      evalc('w = zumka_specwin(''HFT248D'', 2);');
      top = w.psll;
    end
    if ~(top > fix(psll))
      error(['zumka:' caller ':badLevel'], ...
            'zumka_%s: no flat-top window of the catalogue has sidelobes %g dB down (the most: %g dB, HFT248D; or take ''Kaiser'')', ...
            caller, fix(psll), top);
    end
  end
end
