#!/usr/bin/env bash
# Builds the plug-in fuzzers (clang, AddressSanitizer + UBSan, in build-fuzz/)
# and runs each one for a bounded time on top of its seeds in
# fuzz/corpus/<plug-in>/.  Exits non-zero when any fuzzer finds a crash,
# a sanitizer report, a leak or a broken call invariant.
#
#   FUZZ_TIME=60        seconds per fuzzer (they run side by side)
#   FUZZ_BUILD=build-fuzz
#   FUZZ_ONLY="zumka_specwin miir_filter"   run only these
#   FUZZ_JOBS=$(nproc)  build parallelism
#
# New inputs that widen coverage collect in $FUZZ_BUILD/fuzz/work/<plug-in>/;
# findings go to $FUZZ_BUILD/fuzz/artifacts/<plug-in>/ and the log of each
# run to $FUZZ_BUILD/fuzz/<plug-in>.log.  To replay one input:
#   build-fuzz/fuzz/fuzz_<plug-in> <file>
set -euo pipefail
cd "$(dirname "$0")/.."
SRC=$PWD
BUILD=${FUZZ_BUILD:-build-fuzz}
TIME=${FUZZ_TIME:-60}
JOBS=${FUZZ_JOBS:-$(nproc)}

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZUMKA_FUZZ=ON -DZUMKA_SANITIZE=ON -DZUMKA_OCTAVE=OFF -DZUMKA_BENCH=OFF
fi
OUT=$BUILD/fuzz
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:check_initialization_order=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# One fuzzer per plug-in of the build; one that does not build fails the
# run but does not stop the others.
status=0
plugins=()
for t in $(cmake --build "$BUILD" --target help | sed -n 's/^\.\.\. \(fuzz_[a-z_]*\).*/\1/p'); do
  p=${t#fuzz_}
  if [ -n "${FUZZ_ONLY:-}" ] && [[ " $FUZZ_ONLY " != *" $p "* ]]; then continue; fi
  if cmake --build "$BUILD" --target "$t" -j"$JOBS" >"$BUILD/$t.build.log" 2>&1; then
    plugins+=("$p")
  else
    status=1
    echo "fuzz: $t does not build (log: $BUILD/$t.build.log):"
    grep -m5 -E 'error' "$BUILD/$t.build.log" || tail -n 20 "$BUILD/$t.build.log"
  fi
done
if [ ${#plugins[@]} -eq 0 ]; then
  echo "fuzz: no fuzzers built" >&2
  exit 1
fi

pids=()
for p in "${plugins[@]}"; do
  mkdir -p "$OUT/work/$p" "$OUT/artifacts/$p" "fuzz/corpus/$p"
  echo "fuzz: $p for ${TIME}s on $(ls "fuzz/corpus/$p" | wc -l) seeds"
  # The seeds come second: libFuzzer adds new inputs to the first directory only.
  "$OUT/fuzz_$p" -max_total_time="$TIME" -timeout=25 -rss_limit_mb=4096 \
    -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$OUT/artifacts/$p/" "$OUT/work/$p" "fuzz/corpus/$p" \
    >"$OUT/$p.log" 2>&1 &
  pids+=($!)
done

passed=0
failed=0
for i in "${!plugins[@]}"; do
  p=${plugins[$i]}
  if wait "${pids[$i]}"; then
    passed=$((passed + 1))
    echo "fuzz: $p: $(grep -E '^#[0-9]+[[:space:]]+DONE' "$OUT/$p.log" | tail -1)"
  else
    failed=$((failed + 1))
    status=1
    echo "fuzz: $p FAILED; the report (log: $OUT/$p.log):"
    grep -n -m1 -E 'ZFUZZ INVARIANT|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error' "$OUT/$p.log" || true
    tail -n 60 "$OUT/$p.log"
    ls "$OUT/artifacts/$p"
  fi
done
echo "fuzz: $passed passed, $failed failed"
exit $status
