#!/usr/bin/env bash
# A game's build of many small textures under Ninja, three ways side by side in interleaved
# rounds: through tinctor_add_textures, through the bare command with its output sent to
# /dev/null, and with `true` in place of the tool (what Ninja and the shell cost alone). Prints
# the median wall time of each and the ratio of the first two.
#
#   bench/texture_build.sh [BUILD_DIR]          (default: build/release, installed for the run)
#   ROUNDS=21 TEXTURES=600 JOBS=4 TMPDIR=/var/tmp bench/texture_build.sh
#   FUNCTION=old/TinctorTextures.cmake bench/texture_build.sh   (another version of the function)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build/release}")
rounds=${ROUNDS:-11}
count=${TEXTURES:-600}
jobs=${JOBS:-4}
# On a tmpfs unless TMPDIR names another place (a disk, where games are built).
base=${TMPDIR:-/tmp}
[ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
work=$(mktemp -d "$base/tinctor-textures.XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" > /dev/null
[ -n "${FUNCTION:-}" ] && cp "$FUNCTION" "$work/prefix/lib/cmake/tinctor/TinctorTextures.cmake"
# 32 x 32 pixels each, in six folders, each name unique so that a flattening build takes them too.
for ((i = 0; i < count; ++i)); do
  folder="$work/game/art/set$((i % 6))"
  mkdir -p "$folder"
  head -c 3072 /dev/urandom > "$folder/tex$i.raw"
done
cat > "$work/game/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(texture_build NONE)
find_package(tinctor REQUIRED)
file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/art/*.raw)
if(MODE STREQUAL "function")
  tinctor_add_textures(textures OUTPUT_DIR out SOURCES ${sources})
else()
  set(outputs "")
  foreach(source IN LISTS sources)
    get_filename_component(stem "${source}" NAME_WLE)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/out/${stem}.rgba16)
    if(MODE STREQUAL "bare")
      set(command $<TARGET_FILE:tinctor::TINCTOR> ${source} ${output} > /dev/null)
    else()
      set(command true)
    endif()
    add_custom_command(OUTPUT ${output} COMMAND ${command}
                       DEPENDS ${source} $<TARGET_FILE:tinctor::TINCTOR> VERBATIM)
    list(APPEND outputs ${output})
  endforeach()
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/out)
  add_custom_target(textures ALL DEPENDS ${outputs})
endif()
CMAKE

modes="function bare true"
for mode in $modes; do
  cmake -S "$work/game" -B "$work/$mode" -G Ninja -DMODE=$mode -DCMAKE_PREFIX_PATH="$work/prefix" > /dev/null
  ninja -C "$work/$mode" -j "$jobs" > /dev/null   # once to warm the caches
done
for ((round = 0; round < rounds; ++round)); do
  for mode in $modes; do
    find "$work/$mode/out" -type f -delete
    start=$(date +%s%N)
    ninja -C "$work/$mode" -j "$jobs" > /dev/null
    end=$(date +%s%N)
    echo "$mode $(( (end - start) / 1000 ))" >> "$work/times"
  done
done
median() { grep "^$1 " "$work/times" | cut -d' ' -f2 | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
f=$(median function); b=$(median bare); t=$(median true)
printf '%d textures, ninja -j%d, medians of %d rounds (s):\n' "$count" "$jobs" "$rounds"
awk -v f="$f" -v b="$b" -v t="$t" 'BEGIN {
  printf "tinctor_add_textures %.3f\nbare command         %.3f\ntrue                 %.3f\nratio function/bare  %.2f\n",
    f / 1e6, b / 1e6, t / 1e6, f / b }'
