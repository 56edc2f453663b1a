#!/usr/bin/env bash
# What tinctor_add_textures(... EMBED) costs on top of the conversions, for one texture of 4 MiB
# and for 600 of 2 KiB, each step timed alone in interleaved rounds (medians):
#   empty    the compiler started on an empty file: the floor of any compiled step
#   copy     cp of the texels: what copying their bytes costs at the least
#   data     the generated file that holds the bytes (.incbin), compiled: what a change of bytes costs
#   header   the header step (cmake -P, sizes from each texture), when nothing changed
#   table    the generated table compiled
#   array    the same bytes as a C array (xxd -i), compiled: the other means
#   per_file one .incbin file per texture, each compiled by itself, one after the other
#   library  the whole library built again by Ninja after new bytes in every texture (the header
#            step, the bytes compiled, the archive; the conversions not run)
#
#   bench/embed_cost.sh [BUILD_DIR]      (default: build/release, installed for the run)
#   ROUNDS=11 CC=gcc bench/embed_cost.sh
set -euo pipefail
build=$(realpath "${1:-build/release}")
rounds=${ROUNDS:-7}
cc=${CC:-cc}
base=${TMPDIR:-/tmp}
[ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
work=$(mktemp -d "$base/tinctor-embed.XXXXXX")
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" > /dev/null

# big: 2 Mi texels (4 MiB), 1,024 a row; small: 600 textures of 32 x 32 in six folders.
mkdir -p "$work/big/art" "$work/small/art"
head -c $((3 * 2 * 1024 * 1024)) /dev/urandom > "$work/big/art/big.raw"
for ((i = 0; i < 600; ++i)); do
  mkdir -p "$work/small/art/set$((i % 6))"
  head -c 3072 /dev/urandom > "$work/small/art/set$((i % 6))/tex$i.raw"
done
for set in big small; do
  width=32
  [ $set = big ] && width=1024
  cat > "$work/$set/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(embed_cost C)
find_package(tinctor REQUIRED)
file(GLOB_RECURSE sources \${CMAKE_CURRENT_SOURCE_DIR}/art/*.raw)
tinctor_add_textures(art OUTPUT_DIR out BASE_DIR art SOURCES \${sources} EMBED WIDTH $width)
CMAKE
  cmake -S "$work/$set" -B "$work/$set/b" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
        -DCMAKE_C_COMPILER="$cc" -DCMAKE_BUILD_TYPE=Release > /dev/null
  cmake --build "$work/$set/b" > /dev/null
  e="$work/$set/b/art_embed"
  : > "$e/empty.c"
  mkdir -p "$e/copy" "$e/per_file"
  find "$work/$set/b/out" -name '*.rgba16' | sort > "$e/outputs"
  # The bytes as C arrays, one file, as a fast generator would write them.
  while read -r f; do xxd -i "$f"; done < "$e/outputs" > "$e/array.c"
  n=0
  while read -r f; do
    printf '__asm__(".section .rodata\\n.balign 8\\n.globl t%d\\nt%d:\\n.incbin \\"%s\\"\\n.text\\n");\n' $n $n "$f" \
      > "$e/per_file/t$n.c"
    n=$((n + 1))
  done < "$e/outputs"
done

# Runs "$@" and prints its wall time in milliseconds.
ms() {
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
per_file() { for f in "$1"/per_file/*.c; do "$cc" -c -o "$f.o" "$f"; done; }
steps="empty copy data header table array per_file library"
declare -A times
for ((round = 0; round < rounds; ++round)); do
  for set in big small; do
    e="$work/$set/b/art_embed"
    times[$set.empty]+=" $(ms "$cc" -O2 -c -o "$e/empty.o" "$e/empty.c")"
    times[$set.copy]+=" $(ms xargs -a "$e/outputs" cp -t "$e/copy")"
    times[$set.data]+=" $(ms "$cc" -O2 -c -o "$e/data.o" "$e/art_data.c")"
    times[$set.header]+=" $(ms cmake -DTINCTOR_EMBED_LIST="$e/textures.cmake" \
                               -P "$work/prefix/lib/cmake/tinctor/TinctorTextures.cmake")"
    times[$set.table]+=" $(ms "$cc" -O2 -c -I "$e/include" -o "$e/table.o" "$e/art_table.c")"
    times[$set.array]+=" $(ms "$cc" -O2 -c -o "$e/array.o" "$e/array.c")"
    times[$set.per_file]+=" $(ms per_file "$e")"
    # Newer texels, not newer sources: Ninja runs the library's steps and no conversion.
    xargs -a "$e/outputs" touch
    times[$set.library]+=" $(ms ninja -C "$work/$set/b" art)"
  done
done
median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
printf '%-9s %10s %10s\n' step "4 MiB" "600 x 2 KiB"
for step in $steps; do
  printf '%-9s %8s ms %8s ms\n' $step "$(echo "${times[big.$step]}" | median)" \
         "$(echo "${times[small.$step]}" | median)"
done
echo "(medians of $rounds rounds, $cc, $(nproc) cores, in $base)"
