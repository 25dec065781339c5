function out = miir_outputs(F, y, shape, order)
% MIIR_OUTPUTS  The outputs of miir_sosfilt and miir_sosfiltfilt: y in the
% orientation of the caller's x (shape.dim from miir_channels: 2, channels
% in rows, gives y transposed back), then {y, F}, or {F, y} for the
% released order ('Order', 'Fy').
  if shape.dim == 2
    y = y.';
  end
  if strcmp(order, 'Fy')
    out = {F, y};
  else
    out = {y, F};
  end
end
