#!/usr/bin/env bash
# Installs the built .deb with apt-get in a fresh minimal Debian root (debootstrap
# --variant=minbase, with only what a game's own build needs: cmake, make and a C compiler; no
# libpng) and there runs TINCTOR, tinctor-import and tinctor-preview on samples and builds a small
# CMake game that links its art with tinctor_add_textures(... EMBED), each result compared with
# what the build's own programs make.
#
#   tests/package_in_fresh_root.sh PACKAGE.deb BUILD_DIR
#
# The root is made once and kept as a tarball (TINCTOR_ROOT_CACHE, default /var/cache/tinctor),
# so that later runs only unpack it. Needs root, debootstrap and unshare; skipped with a message
# where the root cannot be made (no debootstrap, no network to the Debian archive the first time).
# Its mounts live in a mount namespace of their own, so they end with it on every path.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
package=$(realpath "$1")
build=$(realpath "$2")

skip() { echo "package_in_fresh_root: skipped: $*"; exit 0; }
[ "$(id -u)" -eq 0 ] || skip "needs root (debootstrap, chroot, mounts)"
command -v debootstrap > /dev/null || skip "no debootstrap (Debian: apt-get install debootstrap)"
command -v unshare > /dev/null && command -v chroot > /dev/null || skip "no unshare or chroot (Debian: util-linux, coreutils)"

codename=bookworm
if [ -r /etc/os-release ] && . /etc/os-release && [ "${ID:-}" = debian ] && [ -n "${VERSION_CODENAME:-}" ]; then
  codename=$VERSION_CODENAME
fi
arch=$(dpkg --print-architecture)
mirror=${TINCTOR_DEBIAN_MIRROR:-http://deb.debian.org/debian}
tools=cmake,make,gcc,libc6-dev
cache=${TINCTOR_ROOT_CACHE:-/var/cache/tinctor}
tarball="$cache/root-$codename-$arch-minbase-$(echo "$tools" | tr , -).tar"

work=$(mktemp -d "${TMPDIR:-/tmp}/tinctor-fresh-root.XXXXXX")
trap 'rm -rf --one-file-system "$work"' EXIT
root="$work/root"
mkdir "$root"

if [ ! -e "$tarball" ]; then
  echo "package_in_fresh_root: making a minimal $codename root (once; kept as $tarball)"
  if ! debootstrap --variant=minbase --include="$tools" "$codename" "$root" "$mirror" > "$work/debootstrap.log" 2>&1; then
    tail -5 "$work/debootstrap.log"
    skip "debootstrap of $codename from $mirror failed"
  fi
  chroot "$root" apt-get clean
  mkdir -p "$cache"
  tar -C "$root" -cf "$tarball.partial" . && mv "$tarball.partial" "$tarball"
else
  tar -C "$root" -xf "$tarball"
fi
if chroot "$root" dpkg-query -W -f '${Status}\n' libpng16-16 2> /dev/null | grep -q installed; then
  echo "package_in_fresh_root: the root has libpng before the package is installed" >&2
  exit 1
fi

# What the build's own programs make, to compare with what the package makes in the root.
expected="$root/expected"
game="$root/game"
mkdir -p "$expected/textures" "$game/art/walls"
cp "$package" "$root/"
echo "package=$(basename "$package")" > "$root/run.sh"
cp "$source_dir/samples/gradient32x32.raw" "$root/gradient.raw"
cp "$source_dir/docs/brick.png" "$root/brick.png"
cp -r "$source_dir/tests/fresh_root_game/." "$game/"
cp "$source_dir/docs/brick.png" "$game/art/walls/brick.png"
cp "$source_dir/docs/gradient32x32.png" "$game/art/sky.png"
cp "$source_dir/samples/gradient32x32.raw" "$game/art/floor.raw"
"$build/TINCTOR" "$root/gradient.raw" "$expected/gradient.rgba16" > /dev/null
"$build/tinctor-import" "$root/brick.png" "$expected/brick.raw"
"$build/TINCTOR" "$expected/brick.raw" "$expected/brick.rgba16" > /dev/null
# As the game writes them: each texture's name with / made _; the pictures as texels in one
# step, where opaque black stays opaque (through TINCTOR's source it is raised to a dark grey).
cp "$expected/gradient.rgba16" "$expected/textures/floor.rgba16"
"$build/tinctor-import" --texels "$game/art/walls/brick.png" "$expected/textures/walls_brick.rgba16"
"$build/tinctor-import" --texels "$game/art/sky.png" "$expected/textures/sky.rgba16"

cat >> "$root/run.sh" <<'SCRIPT'
set -eu
cd /
export DEBIAN_FRONTEND=noninteractive
# A package that declares dependencies the root lacks needs the archive's lists to get them.
if [ -n "$(dpkg-deb -f "$package" Depends)" ]; then apt-get update -q > /dev/null; fi
# As the README says to install it.
apt-get install -y -q "./$package" > /apt.log 2>&1 || { cat /apt.log; exit 1; }

TINCTOR /gradient.raw /gradient.rgba16 > /dev/null
cmp /gradient.rgba16 /expected/gradient.rgba16
tinctor-import /brick.png /brick.raw
TINCTOR /brick.raw /brick.rgba16 > /dev/null
cmp /brick.rgba16 /expected/brick.rgba16
# The preview's picture, imported again, gives the same texels.
tinctor-preview /brick.rgba16 32 /brick-preview.png
tinctor-import /brick-preview.png /brick-again.raw
TINCTOR /brick-again.raw /brick-again.rgba16 > /dev/null
cmp /brick-again.rgba16 /expected/brick.rgba16

cd /game
cmake -S . -B build > /game.log 2>&1 || { cat /game.log; exit 1; }
cmake --build build >> /game.log 2>&1 || { cat /game.log; exit 1; }
# The bytes linked into the game are the converted ones, with their sizes, aligned to 8.
mkdir /linked
build/game /linked > /game.out
printf '%s\n' "brick 32 x 32" "sky 256 256 131072 aligned" "walls/brick 32 32 2048 aligned" \
  "floor 32 32 2048 aligned" > /game.expected
diff /game.expected /game.out
for texture in floor sky walls_brick; do
  cmp /linked/$texture.rgba16 /expected/textures/$texture.rgba16
done
SCRIPT

cp /etc/resolv.conf "$root/etc/resolv.conf" 2> /dev/null || true
unshare --mount --propagation private -- sh -c '
  set -e
  mount -t proc proc "$1/proc"
  mount --rbind /dev "$1/dev"
  exec chroot "$1" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin HOME=/root sh /run.sh
' sh "$root"
echo "package_in_fresh_root: installed in a fresh $codename root; TINCTOR, tinctor-import, tinctor-preview and a CMake game with tinctor_add_textures(... EMBED) gave the build's bytes"
