% The %!test and %!error blocks of the toolbox M-files, run by Octave's
% test() for every M-file of the directory zumka_lpsd is found in: toolbox/
% in the tree, the package's installed directory after pkg load zumka.  The
% plug-ins' documentation M-files (beside a plug-in of the same name) and
% zumka_build.m are left out; every other M-file must have blocks, all of
% them passing.
zt('begin', 'toolbox blocks');
here = fileparts(which('zumka_lpsd'));
files = dir(fullfile(here, '*.m'));
names = regexprep({files.name}, '\.m$', '');
names = names(~strcmp(names, 'zumka_build') & ~cellfun(@(n) exist(n) == 3, names));
zt('check', numel(names) >= 11, sprintf('toolbox M-files found in %s', here));
for k = 1:numel(names)
  name = names{k};
  zt('check', strcmp(which(name), fullfile(here, [name '.m'])), [name ' is the one in ' here]);
  [npass, ntotal] = test(name, 'quiet', stdout);
  fprintf('   %s: %d of %d blocks passed\n', name, npass, ntotal);
  zt('check', ntotal > 0, [name ' has test blocks']);
  zt('check', npass == ntotal, sprintf('%s: %d of %d blocks passed', name, npass, ntotal));
end
zt('end');
