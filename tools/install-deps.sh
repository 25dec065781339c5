#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing,
# and mends the files of the ones Octave's figures need when a package is
# marked installed but its files are gone.
set -euo pipefail
PKGS=(g++ make cmake libgtest-dev libgmock-dev libbenchmark-dev octave liboctave-dev
      octave-signal python3 python3-numpy python3-scipy gnuplot-nox valgrind clang
      libclang-rt-14-dev clang-format time
      googletest g++-aarch64-linux-gnu qemu-user g++-mingw-w64-x86-64-posix wine wine64
      fonts-freefont-otf ghostscript libsleef-dev pkg-config
      python3-pip python3-pybind11 pybind11-dev python3-mesonpy meson ninja-build
      python3-pytest python3-dask python3-distributed python3-zarr python3-h5py)
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
updated=0
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get update
  updated=1
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
# Octave's text renderer fails ("ft_text_renderer: invalid bounding box")
# when fontconfig lists a font file that is missing: every file of the
# fonts package must be there, and gs must run for print to PNG.
fonts_ok() {
  local f
  while read -r f; do
    case "$f" in *.otf) [ -f "$f" ] || return 1 ;; esac
  done < <(dpkg-query -L fonts-freefont-otf 2>/dev/null)
  [ -f /usr/share/fonts/opentype/freefont/FreeSans.otf ]
}
if ! fonts_ok || ! command -v gs >/dev/null 2>&1; then
  echo "install-deps: reinstalling fonts-freefont-otf and ghostscript (files missing)"
  [ "$updated" = 1 ] || $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends --reinstall \
    fonts-freefont-otf ghostscript
  command -v fc-cache >/dev/null 2>&1 && $SUDO fc-cache -f >/dev/null 2>&1 || true
fi
