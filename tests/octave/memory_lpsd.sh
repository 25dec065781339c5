#!/bin/bash
# Runs memory_lpsd_cases.m in octave-cli under an address-space limit: what
# Octave itself takes with the plug-ins loaded (measured by a first run)
# plus room for the test's record of 4e7 samples (320 MB) and a little, so
# that the copies of the record a cross-spectrum makes cannot be allocated.
#
#   memory_lpsd.sh OCTAVE_CLI TOOLBOX_DIR PLUGIN_DIR TEST_DIR
set -u
octave=$1 toolbox=$2 plugins=$3 tests=$4
run="addpath('$toolbox', '$plugins', '$tests');"
base=$("$octave" --no-history --no-gui --norc -q --eval "$run
  P = zumka_lpsd(randn(1e4, 1), 1, 'Threads', 2, 'Progress', false);
  s = fileread('/proc/self/status');
  printf('%s\n', regexp(s, 'VmPeak:\s*(\d+)', 'tokens', 'once'){1});" </dev/null)
if ! [[ "$base" =~ ^[0-9]+$ ]]; then
  echo "FAILED: could not measure Octave's address space ($base)"
  echo "0 passed, 1 failed"; exit 1
fi
limit=$((base + 500000))   # kB
echo "Octave takes ${base} kB; limit ${limit} kB"
ulimit -v "$limit"
exec "$octave" --no-history --no-gui --norc -q --eval "$run run('$tests/memory_lpsd_cases.m')" </dev/null
