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
# SLEEF (the LPSD cores' fast mode): the aarch64 build takes Debian's arm64
# files unpacked into build-aarch64/sleef/ (apt-get download and dpkg-deb
# -x; nothing is installed for arm64: libsleef-dev:arm64 would pull in a
# libc6:arm64 beside the cross toolchain's); the MinGW build has none and
# tests the fallback to the exact path.  Programs run under qemu-aarch64 on
# the cross toolchain's libc (LD_LIBRARY_PATH), even where the machine has
# a libc6:arm64 of its own.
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

# The loader and libc of the cross toolchain, whatever else the machine has.
qemu_aarch64=(qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)

# Debian's arm64 SLEEF unpacked into $1 (kept from an earlier run); a
# notice and no SLEEF when the archive cannot be reached.
arm64_sleef() {
  local into=$1 sudo="" tmp
  [ -f "$into/usr/include/aarch64-linux-gnu/sleef.h" ] && return 0
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    $sudo dpkg --add-architecture arm64 && $sudo apt-get update -qq || true
  fi
  tmp=$(mktemp -d)
  if (cd "$tmp" && apt-get download libsleef3:arm64 libsleef-dev:arm64 >/dev/null 2>&1); then
    mkdir -p "$into"
    for deb in "$tmp"/*.deb; do dpkg-deb -x "$deb" "$into"; done
  else
    echo "cross-test: no arm64 SLEEF from the archive; the aarch64 build goes without the fast mode"
  fi
  rm -rf "$tmp"
}

configure_and_build() { # dir toolchain [cmake arguments...]
  local dir=$1 tc=$2
  shift 2
  local log
  log=$(mktemp)
  [ -f "$dir/CMakeCache.txt" ] || cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$tc" \
    -DCMAKE_BUILD_TYPE=Release -DZUMKA_OCTAVE=OFF -DZUMKA_BENCH=OFF "$@" >"$log" 2>&1 ||
    { cat "$log"; rm -f "$log"; exit 1; }
  rm -f "$log"
  cmake --build "$dir" -j"$jobs"
}

for t in "${targets[@]}"; do
  t0=$(stamp)
  case $t in
    aarch64)
      dir=$prefix-aarch64
      arm64_sleef "$root/$dir/sleef"
      configure_and_build "$dir" toolchain-aarch64-linux-gnu.cmake -DZUMKA_SLEEF_ROOT="$root/$dir/sleef"
      t1=$(stamp)
      (cd "$dir" && ctest --output-on-failure -j"$jobs")
      "${qemu_aarch64[@]}" "$dir/tests/platform/same_bits" >"$dir/same_bits.out"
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
