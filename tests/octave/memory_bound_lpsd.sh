#!/bin/bash
# The memory of a long spectrum on every thread: zumka_lpsd on a record of
# 2e7 samples (160 MB) with 'Threads', 0 must run in an address space of
# what Octave takes with the plug-ins loaded and its threads started
# (measured by a first run on every thread) plus the record and a quarter
# of it.  The workers' storage is bounded per thread (about 1.8 MB each,
# whatever the record), so it fits; storage of the longest segment per
# thread (half the record, three buffers: 240 MB a thread) does not.
#
#   memory_bound_lpsd.sh OCTAVE_CLI TOOLBOX_DIR PLUGIN_DIR
set -u
octave=$1 toolbox=$2 plugins=$3
nx=20000000
run="addpath('$toolbox', '$plugins');"
base=$("$octave" --no-history --no-gui --norc -q --eval "$run
  P = zumka_lpsd(randn(1e5, 1), 1, 'Hanning', 100, 'Threads', 0, 'Progress', false);
  s = fileread('/proc/self/status');
  printf('%s\n', regexp(s, 'VmPeak:\s*(\d+)', 'tokens', 'once'){1});" </dev/null)
if ! [[ "$base" =~ ^[0-9]+$ ]]; then
  echo "FAILED: could not measure Octave's address space ($base)"
  echo "0 passed, 1 failed"; exit 1
fi
record=$((nx * 8 / 1024))             # kB
limit=$((base + record + record / 4))
threads=$(nproc)
echo "Octave takes ${base} kB; the record ${record} kB; limit ${limit} kB; ${threads} threads"
out=$( (ulimit -v "$limit"; "$octave" --no-history --no-gui --norc -q --eval "$run
  randn('state', 4); x = randn($nx, 1);
  t = tic;
  [Pxx, f] = zumka_lpsd(x, 1000, 'Hanning', 100, 'Threads', 0, 'Progress', false);
  printf('took %.1f s\n', toc(t));
  printf('RESULT %d %d\n', numel(Pxx), all(isfinite(Pxx) & Pxx > 0));" </dev/null) 2>&1)
echo "$out" | grep -v '^RESULT'
if echo "$out" | grep -q '^RESULT 100 1$'; then
  echo "1 passed, 0 failed"
else
  echo "FAILED: zumka_lpsd on ${nx} samples and ${threads} threads within ${limit} kB"
  echo "0 passed, 1 failed"; exit 1
fi
