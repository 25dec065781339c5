#!/usr/bin/env bash
# The Octave package as a user gets it: make the tarball, pkg install it into
# a fresh package prefix, pkg load zumka, then run the demo, pkg test (the
# M-files' %!test / %!error blocks) and the Octave test suites (among them
# test_toolbox_blocks.m, Octave's test() on every toolbox function one by
# one) against the installed package (not the tree's toolbox/ or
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
# (Octave warns about plug-ins that have no documentation M-file.)  -local:
# as root pkg installs globally by default, into the system's package list,
# where the package test of another tree replaces (and deletes) this one.
octave "pkg('install', '-local', '$tarball')" >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; exit 1; }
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

echo "== pkg test zumka: the M-files' test blocks in the installed package"
(cd "$scratch" && octave "pkg('test', 'zumka')") >"$scratch/pkg_test.log" 2>&1 ||
  { cat "$scratch/pkg_test.log"; exit 1; }
# Octave's summary has a "PASS n" and a "FAIL n" line; pkg test itself does
# not fail on a failing block.
npass=$(sed -n 's/^ *PASS *\([0-9][0-9]*\)$/\1/p' "$scratch/pkg_test.log" | tail -n 1)
nfail=$(sed -n 's/^ *FAIL *\([0-9][0-9]*\)$/\1/p' "$scratch/pkg_test.log" | tail -n 1)
if [ -z "$npass" ] || [ -z "$nfail" ] || [ "$npass" -eq 0 ] || [ "$nfail" -ne 0 ]; then
  cat "$scratch/pkg_test.log"
  [ -f "$scratch/fntests.log" ] && cat "$scratch/fntests.log"
  echo "pkg test zumka: ${npass:-no} blocks passed, ${nfail:-unknown} failed"
  exit 1
fi
echo "pkg test zumka: $npass blocks passed"

for t in "$@"; do
  t=$(cd "$(dirname "$t")" && pwd)/$(basename "$t")
  echo "== $(basename "$t") against the installed package"
  (cd "$scratch" && octave "pkg('load', 'zumka'); addpath('$root/tests/octave'); run('$t')")
done
echo "package: installed, loaded, demo, pkg test and $# suites passed"
