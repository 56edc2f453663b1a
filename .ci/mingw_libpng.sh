#!/usr/bin/env bash
# libpng for the windows preset, where Debian ships no MinGW build of it: Debian's own source
# package (apt checks its hashes against the signed index), built static for MinGW-w64 against
# Debian's MinGW zlib (libz-mingw-w64-dev), into the prefix given (the preset's
# TINCTOR_MINGW_PREFIX). Does nothing where the prefix has it already.
set -euo pipefail
prefix=${1:?usage: mingw_libpng.sh PREFIX}
if [ -e "$prefix/lib/libpng16.a" ] && [ -e "$prefix/include/png.h" ]; then exit 0; fi
root=$(cd "$(dirname "$0")/.." && pwd)

# apt-get source needs a deb-src entry: one of its own beside the system's, never an edit of
# them, made from the system's deb entries.
has_sources() {
  grep -qsE '^Types:.*\bdeb-src\b' /etc/apt/sources.list.d/*.sources ||
    grep -qsE '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list
}
if ! has_sources; then
  entry=/etc/apt/sources.list.d/tinctor-deb-src.sources
  if [ -e /etc/apt/sources.list.d/debian.sources ]; then
    sed -E 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$entry"
  else
    grep -hE '^deb ' /etc/apt/sources.list | sed -E 's/^deb /deb-src /' > "${entry%.sources}.list"
  fi
  apt-get update -q > /dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! (cd "$work" && apt-get source -q libpng1.6 > "$work/source.log" 2>&1); then
  cat "$work/source.log" >&2
  exit 1
fi
source_dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'libpng1.6-*' | head -n 1)
cmake -S "$source_dir" -B "$work/build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/x86_64-w64-mingw32.cmake" \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DZLIB_USE_STATIC_LIBS=ON \
  -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF > /dev/null
cmake --build "$work/build" > /dev/null
cmake --install "$work/build" > /dev/null
