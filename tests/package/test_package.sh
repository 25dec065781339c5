#!/usr/bin/env bash
# The Octave package as a user gets it: make the tarball, pkg install it into
# a fresh package prefix, pkg load zumka, then run the demo and the Octave
# test suites against the installed package (not the tree's toolbox/ or
# build/octave/) and check help and the plug-ins' location there.
#
#   tests/package/test_package.sh <scratch dir> <octave test scripts...>
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$1
shift
rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
tarball=$(bash "$root/tools/make-dist.sh" "$scratch/dist" | tail -n 1)
prefix=$scratch/prefix
mkdir -p "$prefix"

# Every Octave run installs into and loads from the fresh prefix (packages
# of the system, such as octave-signal, stay visible).
octave() {
  octave-cli --no-gui --norc --no-history -q --eval \
    "pkg('prefix', '$prefix', '$prefix'); pkg('local_list', '$prefix/octave_packages'); $1"
}

echo "== pkg install $tarball"
# (Octave warns about plug-ins that have no documentation M-file.)
octave "pkg('install', '$tarball')" >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; exit 1; }
grep -v -e 'unusable help text' -e '^warning: called from' -e '^    [a-z_>@<]* at line' -e '^$' "$scratch/install.log" || true

echo "== installed package: help, locations"
plugins=$("$root/tools/plugin_sources.sh" plugins)
octave "pkg('load', 'zumka'); addpath('$root/tests/package', '$root/tests/octave'); check_installed('$prefix', strsplit('$plugins'))"

echo "== demo against the installed package"
mkdir -p "$scratch/demo/examples" "$scratch/demo/build/demo"
cp "$root/examples/demo.m" "$scratch/demo/examples/"
(cd "$scratch/demo" && octave "pkg('load', 'zumka'); run('$scratch/demo/examples/demo.m')" >"$scratch/demo.log" 2>&1) ||
  { cat "$scratch/demo.log"; exit 1; }
tail -n 3 "$scratch/demo.log"

for t in "$@"; do
  t=$(cd "$(dirname "$t")" && pwd)/$(basename "$t")
  echo "== $(basename "$t") against the installed package"
  (cd "$scratch" && octave "pkg('load', 'zumka'); addpath('$root/tests/octave'); run('$t')")
done
echo "package: installed, loaded, demo and $# suites passed"
