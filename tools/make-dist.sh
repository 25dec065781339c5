#!/usr/bin/env bash
# Writes the Octave package <outdir>/zumka-<version>.tar.gz:
#
#   zumka/DESCRIPTION   package/DESCRIPTION (name, version, categories)
#   zumka/COPYING       LICENSE
#   zumka/INDEX         every function of inst/ and every plug-in
#   zumka/inst/         the M-files of toolbox/ (not zumka_build.m, which
#                       builds from this tree) with their private/ folder,
#                       and each plug-in's documentation M-file <plugin>.m
#                       where the tree has one
#   zumka/src/          the plug-ins' sources (zumka_sources.txt) and a
#                       Makefile that builds them with mkoctfile --mex into
#                       ../inst/, beside their documentation: Octave's help
#                       finds a plug-in's M-file only in the plug-in's folder
#
#   tools/make-dist.sh [outdir]        (default build/dist)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=$(mkdir -p "${1:-build/dist}" && cd "${1:-build/dist}" && pwd)
src=tools/plugin_sources.sh
version=$(sed -n 's/^Version: *//p' package/DESCRIPTION)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
pkg=$stage/zumka
mkdir -p "$pkg/inst" "$pkg/src"

cp package/DESCRIPTION "$pkg/DESCRIPTION"
cp LICENSE "$pkg/COPYING"

# M-files.
for f in toolbox/*.m; do
  [ "$(basename "$f")" = zumka_build.m ] || cp "$f" "$pkg/inst/"
done
[ -d toolbox/private ] && cp -r toolbox/private "$pkg/inst/private"
plugins=$($src plugins)
for p in $plugins; do
  doc=$(find . \( -path ./build -o -path './build-*' -o -path ./.git -o -path ./tests \) -prune -o \
             -name "$p.m" -type f -print | head -n 1)
  [ -n "$doc" ] && cp "$doc" "$pkg/inst/"
done

# Sources, and the Makefile with each plug-in's list.
all=""
for p in $plugins; do all="$all $($src sources "$p")"; done
headers=""
for d in $($src include); do headers="$headers $(ls "$d"/*.h 2>/dev/null || true)"; done
for f in $all $headers; do
  mkdir -p "$pkg/src/$(dirname "$f")"
  cp "$f" "$pkg/src/$f"
done
{
  echo "# Builds the plug-ins into ../inst/ (written by tools/make-dist.sh from"
  echo "# zumka_sources.txt)."
  echo "MKOCTFILE ?= mkoctfile"
  echo "# The compiler flags and warnings of zumka_sources.txt."
  echo "FLAGS := $($src flags) $($src warnings) -fPIC"
  echo "INCLUDES := $(for d in $($src include); do printf -- '-I%s ' "$d"; done)"
  # Each optional library: pkg-config's module, else its header in the
  # compiler's search path; ZUMKA_WITH_<NAME>=0 builds without it.
  alloptional=""
  for p in $plugins; do alloptional="$alloptional $($src optionals "$p")"; done
  for o in $(printf '%s\n' $alloptional | sort -u); do
    n=${o%%=*} def=${o#*=} up=$(printf '%s' "${o%%=*}" | tr a-z A-Z)
    echo "# $n (optional): the plug-ins that use it are built without it where it is missing."
    echo "ZUMKA_WITH_$up ?= 1"
    echo "ifneq (\$(ZUMKA_WITH_$up),0)"
    echo "${up}_FOUND := \$(shell pkg-config --exists $n 2>/dev/null && echo pc || (printf '#include <$n.h>\\n' | \$(CXX) -E -x c++ - >/dev/null 2>&1 && echo yes))"
    echo "endif"
    echo "ifeq (\$(${up}_FOUND),pc)"
    echo "${up}_ARGS := -D$def=1 \$(shell pkg-config --cflags --libs $n)"
    echo "else ifeq (\$(${up}_FOUND),yes)"
    echo "${up}_ARGS := -D$def=1 -l$n"
    echo "endif"
  done
  printf 'PLUGINS :='
  for p in $plugins; do printf ' ../inst/%s.mex' "$p"; done
  echo
  echo
  echo "all: \$(PLUGINS)"
  echo
  for p in $plugins; do
    extra_flags="" extra_libs=""
    if [ "$($src threads "$p")" = yes ]; then extra_flags=" -pthread" extra_libs=" -lpthread"; fi
    for o in $($src optionals "$p"); do
      extra_libs="$extra_libs \$($(printf '%s' "${o%%=*}" | tr a-z A-Z)_ARGS)"
    done
    echo "../inst/$p.mex: $($src sources "$p")"
    printf '\tCXXFLAGS="$(FLAGS)%s" $(MKOCTFILE) --mex -DZUMKA_REAL_MEX $(INCLUDES) -o $@ $^%s\n' "$extra_flags" "$extra_libs"
    echo
  done
  echo "# The plug-ins share sources (and so object files): one at a time."
  echo ".NOTPARALLEL:"
  echo
  echo "clean:"
  printf '\trm -f $(PLUGINS) $(patsubst %%.cpp,%%.o,$(wildcard */*.cpp */*/*.cpp))\n'
  echo
  echo ".PHONY: all clean"
} >"$pkg/src/Makefile"

# INDEX: the package's functions by kind.
{
  echo "zumka >> Spectral windows, log-frequency spectra and IIR filtering"
  echo "Plug-ins"
  for p in $plugins; do echo " $p"; done
  echo "Functions"
  for f in "$pkg"/inst/*.m; do
    n=$(basename "$f" .m)
    case " $plugins " in *" $n "*) ;; *) echo " $n" ;; esac
  done
} >"$pkg/INDEX"

tar -C "$stage" -czf "$out/zumka-$version.tar.gz" zumka
echo "$out/zumka-$version.tar.gz"
