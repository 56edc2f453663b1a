#!/usr/bin/env bash
# The programs of a built .deb against what the package declares and what the machine offers:
# every program with a dynamic section must have each library it needs named by a package in
# the Depends field (else it fails to start where that library is missing, and apt-get installs
# it anyway), and where libpng's, zlib's and the C library's static archives are installed and
# the build asked for static programs (TINCTOR_STATIC_RUNTIME, the default, no sanitizers), the
# programs must be linked fully static, as the build promises (a companion that silently links
# libpng shared starts 1.3 to 1.7 times slower, and no other test sees it).
#
#   tests/package_programs.sh PACKAGE.deb BUILD_DIR
set -euo pipefail
package=$(realpath "$1")
cache="$2/CMakeCache.txt"
fail() { echo "package_programs: $*" >&2; exit 1; }
command -v dpkg-deb > /dev/null && command -v readelf > /dev/null ||
  fail "needs dpkg-deb and readelf (Debian: dpkg, binutils)"

work=$(mktemp -d "${TMPDIR:-/tmp}/tinctor-package-programs.XXXXXX")
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$package" "$work"
# Depends as a list of package names, versions and alternatives' bars dropped.
depends=$(dpkg-deb -f "$package" Depends | tr ',|' '\n\n' | sed -e 's/(.*)//' -e 's/:.*//' -e 's/[[:space:]]//g' | grep -v '^$' || true)

[ -r "$cache" ] || fail "no $cache"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2> /dev/null || gcc -print-multiarch)
static=yes
for archive in libpng16.a libz.a libc.a; do
  [ -e "/usr/lib/$multiarch/$archive" ] || static="no (no /usr/lib/$multiarch/$archive)"
done
if grep -qiE '^TINCTOR_STATIC_RUNTIME:BOOL=(OFF|NO|FALSE|0)$' "$cache"; then
  static="no (TINCTOR_STATIC_RUNTIME is off)"
elif grep -qE '^TINCTOR_SANITIZERS:STRING=.+$' "$cache"; then
  static="no (sanitizers)"
fi

programs=0
dynamic=""
for program in "$work"/usr/bin/*; do
  [ -f "$program" ] || continue
  programs=$((programs + 1))
  name=$(basename "$program")
  if ! readelf -d "$program" > "$work/dynamic" 2>&1; then
    fail "$name: readelf cannot read it: $(cat "$work/dynamic")"
  fi
  needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' "$work/dynamic")
  # No dynamic section, or one that needs no library (a static PIE): nothing to depend on.
  if grep -q "There is no dynamic section" "$work/dynamic" || [ -z "$needed" ]; then
    continue
  fi
  [ -n "$depends" ] || fail "$name has a dynamic section, and the package declares no Depends"
  for library in $needed; do
    owner=""
    for folder in "/usr/lib/$multiarch" "/lib/$multiarch" /usr/lib /lib; do
      owner=$(dpkg -S "$folder/$library" 2> /dev/null | head -1 | sed 's/[:,].*//' || true)
      [ -z "$owner" ] || break
    done
    [ -n "$owner" ] || fail "$name needs $library, which no installed package provides"
    grep -qx "$owner" <<< "$depends" ||
      fail "$name needs $library from $owner, which the package's Depends ($(dpkg-deb -f "$package" Depends)) does not name"
  done
  if [ "$static" = yes ]; then
    fail "$name is linked dynamically (needs: $(echo $needed)), although the build asked for static programs and libpng's, zlib's and the C library's static archives are installed in /usr/lib/$multiarch"
  fi
  dynamic="$dynamic $name"
done
[ "$programs" -gt 0 ] || fail "no program in usr/bin of $package"
echo "package_programs: $programs programs, linked dynamically:${dynamic:- none}; static expected: $static; Depends: $(dpkg-deb -f "$package" Depends)"
