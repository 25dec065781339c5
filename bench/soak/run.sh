#!/usr/bin/env bash
# Soak benchmarks (not tests): zumka_lpsd_core on 1e7 samples with a full
# plan and miir_filter streaming 1e8 samples in blocks of 1e5, each run once
# as is and once as a baseline that only makes the data, under
# /usr/bin/time -v.  Prints wall time and peak resident memory of each.
#
#   bench/soak/run.sh [octave-plugin-dir]     (default build/octave)
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
PLUGINS=$(realpath "${1:-build/octave}")
TIME=/usr/bin/time
[ -x "$TIME" ] || { echo "soak: /usr/bin/time is missing (Debian package time)" >&2; exit 1; }

run() {  # name script baseline
  local log
  log=$(mktemp)
  "$TIME" -v octave-cli --no-history --no-gui --norc -q --eval \
    "addpath('$ROOT/toolbox', '$PLUGINS'); soak_baseline = $3; run('$ROOT/bench/soak/$2')" \
    2>"$log" | grep '^soak' || true
  local wall peak
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$log")
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$log")
  printf '%-22s wall %s, peak RSS %.1f MB\n' "$1" "$wall" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
  rm -f "$log"
}

run "lpsd baseline" soak_lpsd.m true
run "lpsd 1e7 x plan" soak_lpsd.m false
run "miir baseline" soak_miir.m true
run "miir 1e8 stream" soak_miir.m false
