#!/bin/bash
# Side-by-side timing of Octave's filter / octave-signal's filtfilt against
# the miir_filter / miir_filtfilt plug-ins.
#
#   bench/iir_octave/run.sh [builddir]      (default: <repo>/build)
#
# Needs <builddir>/octave/miir_filter.mex and miir_filtfilt.mex
# (cmake --build <builddir> --target octave). Builds the measuring plug-in
# iir_probe into <builddir>/iir_octave/ first. IIR_N and IIR_REPS are passed
# through to the script. The plug-ins' "*** input data size" lines are
# dropped from the console output (they are printed inside the timed calls).
set -e -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
[ -f "$build/octave/miir_filter.mex" ] || { echo "no $build/octave/miir_filter.mex: build the octave target" >&2; exit 1; }
probe="$build/iir_octave"
mkdir -p "$probe"
if [ ! -f "$probe/iir_probe.mex" ] || [ -n "$(find "$here/iir_probe.cpp" "$root/src/iir" "$root/zumka_sources.txt" -newer "$probe/iir_probe.mex" 2>/dev/null)" ]; then
  # The filter library's sources and compiler flags, as the plug-ins get them.
  src="$root/tools/plugin_sources.sh"
  lib=$("$src" sources iir_lib)
  (cd "$probe" && CXXFLAGS="$("$src" flags) $("$src" warnings) -fPIC" \
    mkoctfile --mex $(for d in $("$src" include); do echo "-I$root/$d"; done) -o iir_probe.mex "$here/iir_probe.cpp" \
      $(for s in $lib; do echo "$root/$s"; done))
fi
# Three allocator settings (glibc): "default" (blocks of 8 MB come from
# fresh mmap pages or from the reused heap depending on what the process
# freed before: a lottery that the page-fault columns show), "fresh"
# (every such block is a fresh mmap, every page faults on first touch) and
# "retain" (freed blocks stay in the heap: no faults after the first call).
# IIR_ALLOC=default, fresh or retain runs one of them.
run_one() {
  octave-cli --no-history --no-gui --norc -q --eval \
    "addpath('$root/toolbox', '$build/octave', '$probe', '$here'); side_by_side" 2>&1 \
    | grep -v '^\*\*\* input data size'
}
mode=${IIR_ALLOC:-all}
if [ "$mode" = all ] || [ "$mode" = default ]; then (unset GLIBC_TUNABLES; run_one); fi
if [ "$mode" = all ] || [ "$mode" = fresh ]; then
  (GLIBC_TUNABLES=glibc.malloc.mmap_threshold=1048576; export GLIBC_TUNABLES; run_one)
fi
if [ "$mode" = all ] || [ "$mode" = retain ]; then
  (GLIBC_TUNABLES=glibc.malloc.mmap_threshold=268435456:glibc.malloc.trim_threshold=1073741824
   export GLIBC_TUNABLES; run_one)
fi
