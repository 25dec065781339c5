function varargout = zt(op, varargin)
% ZT  A small test harness for the Octave suites.
%
%   zt('begin', suite)               start counting
%   zt('check', cond, label)         one check
%   zt('error', fn, expected, label [, nout])
%                                    [out{1:nout}] = fn() (nout 1 by default; 0
%                                    calls fn() with no output) must fail with
%                                    a message that ends in `expected` (Octave
%                                    puts the function name in front of a
%                                    plug-in's error); the console text of the
%                                    call is not shown
%   zt('error_id', fn, id, text, label [, nout])
%                                    the same call must fail with identifier
%                                    `id` and a message containing `text`
%   text = zt('console', fn)         the console text of out = fn()
%   [a, ...] = zt('quiet', fn, args...)
%                                    [a, ...] = fn(args...) (at least one
%                                    output), its console text not shown
%   ok = zt('same', a, b)            same size, class and bits in every
%                                    element (NaN included)
%   [msg, id] = zt('raised', fn)     message and identifier of the error
%                                    fn() raises ('' and '' for none); its
%                                    console text is not shown
%   zt('end')                        prints "N passed, M failed" and exits
%                                    non-zero when a check failed
  persistent passed failed suite
  if isempty(passed)
    passed = 0; failed = 0; suite = '';
  end
  switch op
    case 'begin'
      passed = 0; failed = 0; suite = varargin{1};
    case 'check'
      record(varargin{1}, varargin{2});
    case 'error'
      [fn, expected, label] = varargin{1:3};
      nout = 1;
      if numel(varargin) > 3
        nout = varargin{4};
      end
      msg = failure(fn, nout);
      ok = numel(msg) >= numel(expected) && strcmp(msg(end-numel(expected)+1:end), expected);
      if ~ok
        fprintf('   got error [%s], expected [%s]\n', msg, expected);
      end
      record(ok, label);
    case 'error_id'
      [fn, id, text, label] = varargin{1:4};
      nout = 1;
      if numel(varargin) > 4
        nout = varargin{5};
      end
      [msg, got_id] = failure(fn, nout);
      ok = strcmp(got_id, id) && ~isempty(strfind(msg, text));
      if ~ok
        fprintf('   got [%s] %s, expected [%s] ...%s...\n', got_id, msg, id, text);
      end
      record(ok, label);
    case 'console'
      varargout{1} = evalc('out = varargin{1}();');
    case 'quiet'
      fn = varargin{1};
      args = varargin(2:end);
      out = cell(1, max(nargout, 1));
      evalc('[out{:}] = fn(args{:});');
      varargout = out;
    case 'same'
      [a, b] = varargin{1:2};
      varargout{1} = isequal(size(a), size(b)) && isequal(class(a), class(b)) && ...
                     all(typecast(a(:), 'uint64') == typecast(b(:), 'uint64'));
    case 'raised'
      varargout = {'', ''};
      try
        evalc('varargin{1}();');
      catch err
        varargout = {err.message, err.identifier};
      end
    case 'end'
      fprintf('%s: %d passed, %d failed\n', suite, passed, failed);
      if failed > 0
        exit(1);
      end
  end

  % Message and identifier of the error of [out{1:nout}] = fn(), console
  % text hidden ('' and '' when it returns).
  function [msg, id] = failure(fn, nout)
    msg = ''; id = '';
    try
      out = cell(1, nout); %#ok<NASGU> (the outputs a user's assignment asks for)
      if nout == 0
        evalc('fn();');
      else
        evalc('[out{:}] = fn();');
      end
    catch err
      msg = err.message; id = err.identifier;
    end
  end

  function record(ok, label)
    if ok
      passed = passed + 1;
    else
      failed = failed + 1;
      fprintf('FAILED: %s: %s\n', suite, label);
    end
  end
end
