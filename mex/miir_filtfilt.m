function varargout = miir_filtfilt(varargin)
% MIIR_FILTFILT  Zero-phase IIR filtering: forwards, then backwards (plug-in).
%
%   [filter, dataout] = miir_filtfilt(filter, datain, ndata)
%
%   Filters the first ndata values of datain forwards through filter (the
%   structure of miir_filter), then filters the reversed result and
%   reverses it again, for zero phase; dataout is an ndata x 1 column.
%
%   State rule: the forward pass continues from the histories in filter,
%   and the backward pass starts from the state the forward pass ended in
%   (the histories are not reset between the passes).  The returned
%   structure holds the backward pass's state.  Therefore:
%   - a structure from rest gives, in the first and last ~100 samples (a
%     few time constants of the filter), results that differ from
%     octave-signal's filtfilt, which pads the edges and sets initial
%     conditions, and from two passes each started at rest; in between the
%     three agree;
%   - a structure left over from streaming (or from an earlier
%     miir_filtfilt call) changes the result; start from rest (histories of
%     zeros, e.g. a new miir_from_tf) for repeatable output;
%   - block-wise calls do NOT continue a stream as miir_filter does: each
%     call is a zero-phase filtering of its block alone.
%
%   The computation equals, to rounding, Octave's
%     [y, zf] = filter(b, a, x, zi);  z = flipud(filter(b, a, flipud(y), zf));
%   It prints nothing.  Errors: those of miir_filter.
%
%   Example:
%     [b, a] = butter(4, 0.05);
%     x = cumsum(randn(1e4, 1));
%     [~, z] = miir_filtfilt(miir_from_tf(b, a), x, numel(x));
%     plot([x z]);
%
%   See also MIIR_FILTER, MIIR_SOSFILTFILT, MIIR_FROM_TF, FILTFILT.

% This file documents the plug-in of the same name, which the build places
% beside it; in the same folder the plug-in is the one that runs.
  error('zumka:miir_filtfilt:notBuilt', ...
        'miir_filtfilt: the plug-in miir_filtfilt is not built in this folder; run zumka_build');
end
