#!/usr/bin/env bash
# Builds the Python module zumka from this tree with pip (meson-python and
# pybind11 from Debian, no index) into OUT/site and runs its tests there.
#
#   tools/python-test.sh OUT [OCTAVE_PLUGINS] [pytest arguments...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(mkdir -p "$1" && cd "$1" && pwd)"
shift
plugins="$(cd "${1:-$root/build/octave}" && pwd)"
[ $# -gt 0 ] && shift
py=/usr/bin/python3
rm -rf "$out/site"
"$py" -m pip install --quiet --no-build-isolation --no-deps --no-index --target "$out/site" \
  "$root" 2>&1 |
  grep -v "Running pip as the 'root' user" || true
test -f "$out/site/zumka/__init__.py" || { echo "python-test: the build failed" >&2; exit 1; }
cd "$out"
ZUMKA_OCTAVE_DIR="$plugins" PYTHONPATH="$out/site:$root/python/tests" \
  "$py" -m pytest -q -p no:cacheprovider "$@" "$root/python/tests"
