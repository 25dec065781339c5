function varargout = miir_filter(varargin)
% MIIR_FILTER  Block-wise IIR filtering of a stream through a filter structure (plug-in).
%
%   [filter, dataout] = miir_filter(filter, datain, ndata)
%
%   Filters the first ndata values of datain (a real double vector of any
%   orientation) once, forwards, continuing the stream from the histories
%   in filter, and returns the structure with its histories brought up to
%   date and the output as an ndata x 1 column.  Passing the returned
%   structure into the next call continues the stream exactly: a record
%   filtered in blocks of any sizes gives, bit for bit, what one call gives.
%
%   The filter is y = gain*A(z)/B(z), the same as Octave's
%   filter(gain*a, b, x) with b(1) taken as 1.  Note the names: in this
%   structure "a" is the NUMERATOR and "b" the DENOMINATOR, the reverse of
%   filter(b, a, x).  The 8 fields are read by position:
%     name     char row of at most 51 characters, carried along
%     fs       sample rate, carried along
%     ntaps    1..40, the number of denominator coefficients
%     a        1 x m numerator, m <= ntaps
%     b        1 x ntaps denominator; b(1) is taken as 1 (not divided by)
%     gain     factor on the numerator
%     histin   1 x (m-1), the last inputs of the stream, oldest first
%     histout  1 x (ntaps-1), the last outputs of the stream, oldest first
%   Build the structure with miir_from_tf(b, a) from Octave's (b, a), or
%   miir_from_sos for second-order sections (filtered by miir_sosfilt).
%
%   miir_filter prints "*** input data size: <ndata>" for every call;
%   miir_sosfilt is quiet, returns [y, F] (y first, as filter does) and
%   takes channel matrices.  Refusals end the call with a "### ..." message
%   (or "invalid inputs", "invalid outputs", "Above field is empty!").
%
%   Example:
%     [b, a] = butter(4, 0.2);            % octave-signal
%     F = miir_from_tf(b, a, 'name', 'lp', 'fs', 1000);
%     x = randn(1e5, 1);
%     [F, y1] = miir_filter(F, x(1:50000), 50000);
%     [F, y2] = miir_filter(F, x(50001:end), 50000);
%     max(abs([y1; y2] - filter(b, a, x)))   % about 1e-14
%
%   See also MIIR_FILTFILT, MIIR_FROM_TF, MIIR_ZI, MIIR_FROM_SOS, MIIR_SOSFILT.

% This file documents the plug-in of the same name, which the build places
% beside it; in the same folder the plug-in is the one that runs.
  error('zumka:miir_filter:notBuilt', ...
        'miir_filter: the plug-in miir_filter is not built in this folder; run zumka_build');
end
