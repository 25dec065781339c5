#!/usr/bin/env bash
# Cross builds and their C++ tests (libraries, and the gateways through the
# standalone host):
#   aarch64 Linux   g++-aarch64-linux-gnu, tests under qemu-user
#   Windows x86-64  g++-mingw-w64-x86-64 (posix threads), plug-ins as DLLs,
#                   tests under wine in a throwaway WINEPREFIX
# GoogleTest is built for each target from Debian's googletest sources.
#
#   tools/cross-test.sh [aarch64|mingw]...    (default: both)
#
# Build folders: build-aarch64/, build-mingw/ (CROSS_BUILD_PREFIX=build).
# Then, when the native build (NATIVE_BUILD, default build/) has
# tests/platform/same_bits, runs it on every platform and writes the
# comparison with x86-64 Linux to <native build>/same-bits.md.
# Prints the time each step took.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
prefix=${CROSS_BUILD_PREFIX:-build}
jobs=${JOBS:-$(nproc)}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(aarch64 mingw)

stamp() { date +%s; }

configure_and_build() { # dir toolchain
  local dir=$1 tc=$2
  local log
  log=$(mktemp)
  [ -f "$dir/CMakeCache.txt" ] || cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$tc" \
    -DCMAKE_BUILD_TYPE=Release -DZUMKA_OCTAVE=OFF -DZUMKA_BENCH=OFF >"$log" 2>&1 ||
    { cat "$log"; rm -f "$log"; exit 1; }
  rm -f "$log"
  cmake --build "$dir" -j"$jobs"
}

for t in "${targets[@]}"; do
  t0=$(stamp)
  case $t in
    aarch64)
      dir=$prefix-aarch64
      configure_and_build "$dir" toolchain-aarch64-linux-gnu.cmake
      t1=$(stamp)
      (cd "$dir" && ctest --output-on-failure -j"$jobs")
      qemu-aarch64 -L /usr/aarch64-linux-gnu "$dir/tests/platform/same_bits" >"$dir/same_bits.out"
      ;;
    mingw)
      dir=$prefix-mingw
      configure_and_build "$dir" toolchain-x86_64-w64-mingw32.cmake
      t1=$(stamp)
      WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/zumka-wine.XXXXXX")
      export WINEPREFIX WINEDEBUG=-all
      trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
      # The MinGW runtime DLLs and the host DLL, found through WINEPATH.
      gccdll=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
      export WINEPATH="Z:$gccdll;Z:/usr/x86_64-w64-mingw32/lib;Z:$root/$dir/host"
      wineboot -i >/dev/null 2>&1 || true
      (cd "$dir" && ctest --output-on-failure -j"$jobs")
      # A wineserver that went away between the tests and this run ends
      # wine with "recvmsg: Connection reset by peer": start it afresh once.
      wine "$dir/tests/platform/same_bits.exe" >"$dir/same_bits.out" ||
        { wineserver -k >/dev/null 2>&1 || true
          wine "$dir/tests/platform/same_bits.exe" >"$dir/same_bits.out"; }
      wineserver -k >/dev/null 2>&1 || true
      rm -rf "$WINEPREFIX"
      trap - EXIT
      ;;
    *)
      echo "cross-test: unknown target $t (aarch64, mingw)" >&2
      exit 2
      ;;
  esac
  t2=$(stamp)
  echo "cross-test $t: build $((t1 - t0)) s, tests $((t2 - t1)) s"
done

# Same bits across platforms.
native=${NATIVE_BUILD:-build}
if [ -x "$native/tests/platform/same_bits" ]; then
  "$native/tests/platform/same_bits" >"$native/same_bits.out"
  args=()
  for t in "${targets[@]}"; do
    case $t in
      aarch64) args+=("aarch64 Linux (qemu-user)=$prefix-aarch64/same_bits.out") ;;
      mingw) args+=("Windows x86-64 (MinGW-w64, wine)=$prefix-mingw/same_bits.out") ;;
    esac
  done
  /usr/bin/python3 tools/same_bits_table.py "$native/same_bits.out" "${args[@]}" | tee "$native/same-bits.md"
else
  echo "cross-test: no $native/tests/platform/same_bits, no comparison across platforms"
fi
