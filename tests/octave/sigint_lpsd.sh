#!/bin/bash
# A SIGINT sent to octave-cli during a long spectrum must end it within
# 2 s, before the spectrum is complete:
#  - a long zumka_lpsd with the slowest window (HFT248D, exact path, 3e7 samples, on
#    every available thread: uninterrupted well over ten seconds), whose
#    one call of the core polls the interrupt between blocks of window and
#    kernel samples, also inside the longest segments;
#  - one long call of zumka_lpsd_core (HFT248D, segments of 3e7 samples,
#    three frequencies per available thread: uninterrupted well over 8 s on
#    the available threads), which notices the interrupt itself.
# Each case prints the time the interrupt took to take effect.  The core
# polls the interrupt about every 50 ms of its work, so about 0.1 s is
# usual; the bound is 2 s so that a loaded two-core machine passes too.
#
#   sigint_lpsd.sh OCTAVE_CLI TOOLBOX_DIR PLUGIN_DIR
set -u
octave=$1 toolbox=$2 plugins=$3
out=$(mktemp)
trap 'rm -f "$out"' EXIT
passed=0 failed=0
check() {
  if [ "$1" = 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $2"; fi
}

# interrupt NAME SETUP RUN: runs SETUP, then RUN, sending SIGINT 2.5 s after
# RUN has started; leaves the output in $out.
interrupt() {
  local name=$1 setup=$2 run=$3
  "$octave" --no-history --no-gui --norc -q --eval "
    addpath('$toolbox', '$plugins');
    $setup
    disp('STARTED'); fflush(stdout);
    $run
    disp('COMPLETED');" >"$out" 2>&1 </dev/null &
  local pid=$!
  for _ in $(seq 600); do
    grep -q STARTED "$out" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -q STARTED "$out"; then
    check 1 "$name: Octave did not start the run"; cat "$out"; kill -9 "$pid" 2>/dev/null
    return
  fi
  sleep 2.5
  if ! kill -INT "$pid" 2>/dev/null; then
    check 1 "$name: the run ended before the interrupt"; cat "$out"
    return
  fi
  local start elapsed_ms still
  start=$(date +%s%N)
  while kill -0 "$pid" 2>/dev/null; do
    if (( $(date +%s%N) - start > 2000000000 )); then break; fi
    sleep 0.01
  done
  elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
  kill -0 "$pid" 2>/dev/null
  still=$?
  check $((still == 0)) "$name: Octave still running 2 s after SIGINT"
  [ "$still" = 0 ] && kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  ! grep -q COMPLETED "$out"
  check $? "$name: the spectrum was completed despite the interrupt"
  echo "$name: interrupt took effect after ${elapsed_ms} ms"
}

interrupt zumka_lpsd "randn('state', 1); x = randn(3e7, 1);" \
  "[P, f] = zumka_lpsd(x, 1000, 'HFT248D', 'Threads', 0, 'Fast', false);"
grep -q 'zumka_lpsd: .*% done, .* elapsed, about .* left' "$out"
check $? "zumka_lpsd: no progress line during the long run"

# One call of the core; the interrupt is Octave's own, with no message of
# the plug-in's.
interrupt zumka_lpsd_core "nx = 3e7; x = sin(0.001 * (1:nx)'); nf = 3 * nproc();
    L = nx - (0:nf - 1); w = zumka_specwin('HFT248D', 8);" \
  "[P, Pxx, e] = zumka_lpsd_core(x, 1000, 1:nf, 1:nf, 1 + (0:nf - 1) / 7, L, w, 0);"
grep -q 'starting lpsd_core' "$out"
check $? "zumka_lpsd_core: the core did not start"
! grep -q 'zumka:lpsd_core' "$out"
check $? "zumka_lpsd_core: the plug-in raised an error of its own"

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
