function d = edit_distance(s, t)
% EDIT_DISTANCE  The number of insertions, deletions and substitutions that
% turn the character row s into t (zumka_check_window's closest names and
% lpsd_arguments's closest options).
  % Insertions, deletions and substitutions: the table D(j, i), the distance
  % of t(1:j) and s(1:i), a row over s for each letter of t.  Within a row
  % D(j, i) = min(e(i), D(j, i-1) + 1), e from the row above (a substitution
  % or match, a deletion); that recursion is a running minimum of e(i) - i,
  % so a row takes a few whole-row operations (exact: small integers).
  n = numel(s);
  k = 0:n;
  row = k;
  for j = 1:numel(t)
    e = [j, min(row(1:n) + (s(:).' ~= t(j)), row(2:n + 1) + 1)];
    row = cummin(e - k) + k;
  end
  d = row(end);
end
