#!/usr/bin/env bash
# Long runs of zumka_lpsd (benchmark, not a test): zumka_lpsd(x, 1000,
# 'Progress', false) with the default plan (1000 frequencies, default
# detrend and overlap) on x = randn(N, 1), once per record length N and
# thread count, each in a fresh octave-cli under /usr/bin/time -v, plus one
# baseline per N that only makes the data (Octave's own resident memory and
# the record's).  Prints per run: N, threads, wall time of the zumka_lpsd
# call (tic/toc inside Octave) and of the whole process, peak RSS, and peak
# RSS minus the baseline of the same N (what zumka_lpsd itself adds; a full
# copy of x would show as about 8 * N bytes).
#
#   bench/soak/long_runs.sh [octave-plugin-dir]     (default build/octave)
#
# Environment:
#   NS="1e7 3e7 1e8"   record lengths (NS= with BIG=1: only the 1e9 run)
#   THREADS="1 0"      thread counts ('Threads' value; 0 = every CPU)
#   WINDOW=HFT248D     another window than the default Hanning
#   BIG=1              also N = 1e9 at every CPU (8 GB record, needs ~10 GB
#                      of free memory and a while)
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
PLUGINS=$(realpath "${1:-build/octave}")
TIME=/usr/bin/time
[ -x "$TIME" ] || { echo "long_runs: /usr/bin/time is missing (Debian package time)" >&2; exit 1; }
NS=${NS-1e7 3e7 1e8}
THREADS=${THREADS-1 0}
WINDOW=${WINDOW:-}
BIG=${BIG:-0}

win_arg=""
[ -n "$WINDOW" ] && win_arg="'$WINDOW', "

declare -A base_rss   # peak RSS (kB) of the baseline per N

# one Octave process: makes x = randn(N, 1) and, unless threads is "base",
# times the zumka_lpsd call; sets the globals call_s, wall, peak_kb
measure() {  # N threads
  local n=$1 t=$2 log out code
  log=$(mktemp)
  code="addpath('$ROOT/toolbox', '$PLUGINS'); randn('state', 7); x = randn($n, 1);"
  if [ "$t" != base ]; then
    code+=" t0 = tic; [Pxx, f] = zumka_lpsd(x, 1000, ${win_arg}'Threads', $t, 'Progress', false);"
    code+=" fprintf('long_runs call %.3f\\n', toc(t0));"
  fi
  if ! out=$("$TIME" -v octave-cli --no-history --no-gui --norc -q --eval "$code" 2>"$log"); then
    echo "long_runs: N = $n, threads = $t failed:" >&2
    cat "$log" >&2
    rm -f "$log"
    return 1
  fi
  call_s=$(sed -n 's/^long_runs call //p' <<<"$out")
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$log" |
         awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
  peak_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$log")
  rm -f "$log"
}

header() {
  printf 'zumka_lpsd long runs, window %s, %d CPUs, plug-ins %s\n' \
         "${WINDOW:-Hanning (default)}" "$(nproc)" "$PLUGINS"
  printf '%8s %8s %10s %10s %12s %14s\n' N threads 'call s' 'process s' 'peak RSS MB' 'minus base MB'
}

row() {  # N threads
  local n=$1 t=$2 label
  if [ -z "${base_rss[$n]:-}" ]; then
    measure "$n" base
    base_rss[$n]=$peak_kb
    printf '%8s %8s %10s %10.1f %12.1f %14s\n' "$n" base - "$wall" "$(awk -v k="$peak_kb" 'BEGIN { print k / 1024 }')" -
  fi
  measure "$n" "$t"
  label=$t
  [ "$t" = 0 ] && label="0=$(nproc)"
  printf '%8s %8s %10.2f %10.1f %12.1f %14.1f\n' "$n" "$label" "$call_s" "$wall" \
         "$(awk -v k="$peak_kb" 'BEGIN { print k / 1024 }')" \
         "$(awk -v k="$peak_kb" -v b="${base_rss[$n]}" 'BEGIN { print (k - b) / 1024 }')"
}

header
for n in $NS; do
  for t in $THREADS; do
    row "$n" "$t"
  done
done
if [ "$BIG" = 1 ]; then
  row 1e9 0
fi
