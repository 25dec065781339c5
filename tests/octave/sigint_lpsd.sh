#!/bin/bash
# A SIGINT sent to octave-cli during a long zumka_lpsd must end it within
# 2 s, before the spectrum is complete (uninterrupted, the run takes about
# ten seconds on one thread).  A one-call core would not return to Octave
# before it is done, so the interrupt would wait for the end.
#
#   sigint_lpsd.sh OCTAVE_CLI TOOLBOX_DIR PLUGIN_DIR
set -u
octave=$1 toolbox=$2 plugins=$3
out=$(mktemp)
trap 'rm -f "$out"' EXIT

"$octave" --no-history --no-gui --norc -q --eval "
  addpath('$toolbox', '$plugins');
  randn('state', 1); x = randn(2e6, 1);
  disp('STARTED'); fflush(stdout);
  [P, f] = zumka_lpsd(x, 1000, 'HFT248D', 'Threads', 1);
  disp('COMPLETED');" >"$out" 2>&1 </dev/null &
pid=$!

for _ in $(seq 300); do
  grep -q STARTED "$out" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q STARTED "$out"; then
  echo "FAILED: Octave did not start the run"; cat "$out"; kill -9 "$pid" 2>/dev/null
  echo "0 passed, 1 failed"; exit 1
fi
sleep 2.5
if ! kill -INT "$pid" 2>/dev/null; then
  echo "FAILED: the run ended before the interrupt"; cat "$out"
  echo "0 passed, 1 failed"; exit 1
fi
start=$(date +%s%N)
while kill -0 "$pid" 2>/dev/null; do
  if (( $(date +%s%N) - start > 2000000000 )); then break; fi
  sleep 0.05
done
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
passed=0 failed=0
check() {
  if [ "$1" = 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $2"; fi
}
kill -0 "$pid" 2>/dev/null
still=$?
check $((still == 0)) "Octave still running 2 s after SIGINT"
[ "$still" = 0 ] && kill -9 "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
! grep -q COMPLETED "$out"
check $? "the spectrum was completed despite the interrupt"
grep -q 'zumka_lpsd: .*% done, .* elapsed, about .* left' "$out"
check $? "no progress line during the long run"
echo "interrupt took effect after ${elapsed_ms} ms"
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
