#!/bin/sh
# Reads zumka_sources.txt (see there) for shell scripts and makefiles.
#
#   tools/plugin_sources.sh plugins          the plug-in names
#   tools/plugin_sources.sh sources NAME     every source of plug-in or lib
#                                            NAME: its own, those of what it
#                                            uses (transitively) and, for a
#                                            plug-in, the common ones
#   tools/plugin_sources.sh threads NAME     "yes" when NAME runs threads
#   tools/plugin_sources.sh optionals NAME   the optional libraries NAME
#                                            uses, each as library=DEFINE
#   tools/plugin_sources.sh flags            the compiler flags (GCC-like)
#   tools/plugin_sources.sh warnings         the warning flags (GCC-like)
#   tools/plugin_sources.sh msvc             flags and warnings for MSVC
#   tools/plugin_sources.sh include          the include directories
#
# Paths are relative to the top of the tree. ZUMKA_SOURCE_LIST names
# another list file.
set -e
list=${ZUMKA_SOURCE_LIST:-$(cd "$(dirname "$0")/.." && pwd)/zumka_sources.txt}
what=$1
name=$2
# Results are compared bit for bit: no build may contract a*b+c into an
# FMA or take fast-math liberties.
for flag in -ffp-contract=off -fno-fast-math; do
  grep -Eq "^flags:(.* )?$flag( |\$)" "$list" || { echo "$list: the flags must include $flag" >&2; exit 1; }
done
for flag in /fp:precise /fp:contract-; do
  grep -Eq "^msvc:(.* )?$flag( |\$)" "$list" || { echo "$list: the msvc flags must include $flag" >&2; exit 1; }
done
exec awk -v what="$what" -v want="$name" '
  function add(s) { if (!(s in seen)) { seen[s] = 1; out = out (out == "" ? "" : " ") s } }
  function expand(n,    i, k, u) {
    if (n == "threads") { threads = 1; return }
    if (n in opt) { if (!((n "=" opt[n]) in oseen)) { oseen[n "=" opt[n]] = 1; opts = opts (opts == "" ? "" : " ") n "=" opt[n] } return }
    if (!(n in src)) { print "plugin_sources: no lib or plugin " n > "/dev/stderr"; exit 2 }
    k = split(src[n], u, " "); for (i = 1; i <= k; i++) add(u[i])
    k = split(uses[n], u, " "); for (i = 1; i <= k; i++) expand(u[i])
  }
  /^[ \t]*(#|$)/ { next }
  {
    c = index($0, ":"); head = substr($0, 1, c - 1); rest = substr($0, c + 1)
    split(head, h, " "); kind = h[1]; n = h[2]
    b = index(rest, "|"); u = ""
    if (b) { u = substr(rest, b + 1); rest = substr(rest, 1, b - 1) }
    gsub(/^[ \t]+|[ \t]+$/, "", rest); gsub(/^[ \t]+|[ \t]+$/, "", u)
    if (kind == "flags") flags = rest
    else if (kind == "warnings") warnings = rest
    else if (kind == "msvc") msvc = rest
    else if (kind == "include") include = rest
    else if (kind == "common") common = rest
    else if (kind == "optional") opt[n] = rest
    else if (kind == "lib" || kind == "plugin") {
      src[n] = rest; uses[n] = u
      if (kind == "plugin") plugins = plugins (plugins == "" ? "" : " ") n
      isplugin[n] = kind == "plugin"
    } else { print "plugin_sources: cannot read " $0 > "/dev/stderr"; exit 2 }
  }
  END {
    if (what == "plugins") print plugins
    else if (what == "flags") print flags
    else if (what == "warnings") print warnings
    else if (what == "msvc") print msvc
    else if (what == "include") print include
    else if (what == "sources" || what == "threads" || what == "optionals") {
      expand(want)
      if (isplugin[want]) { k = split(common, cm, " "); for (i = 1; i <= k; i++) add(cm[i]) }
      if (what == "sources") print out
      else if (what == "optionals") print opts
      else print (threads ? "yes" : "no")
    } else { print "plugin_sources: unknown request " what > "/dev/stderr"; exit 2 }
  }' "$list"
