#!/usr/bin/env bash
# A game's build of many small textures under Ninja, side by side in interleaved rounds. From raw
# sources: through tinctor_add_textures, through the bare command with its output sent to
# /dev/null, and with `true` in place of the tool (what Ninja and the shell cost alone). From PNG
# pictures (SOURCES=png: 32 x 32, half RGB with 16-bit samples, half RGBA, made by
# texture_pictures.c): through tinctor_add_textures, through the bare importer (one process a
# texture, `tinctor-import --texels` where it has it, else PNG to raw), through minimal_import.c
# (the floor: a minimal static program doing the same steps), and `true`. Prints the median wall
# time of each and the function's ratio to the bare command (raw) or to the floor (png); with
# PNG sources it also checks that the function and the floor made the same bytes.
#
#   bench/texture_build.sh [BUILD_DIR]          (default: build/release, installed for the run)
#   ROUNDS=21 TEXTURES=600 JOBS=4 TMPDIR=/var/tmp bench/texture_build.sh
#   SOURCES=png bench/texture_build.sh          (PNG pictures; needs libpng's static archive)
#   FUNCTION=old/TinctorTextures.cmake bench/texture_build.sh   (another version of the function)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build/release}")
rounds=${ROUNDS:-11}
count=${TEXTURES:-600}
jobs=${JOBS:-4}
sources=${SOURCES:-raw}
# On a tmpfs unless TMPDIR names another place (a disk, where games are built).
base=${TMPDIR:-/tmp}
[ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
work=$(mktemp -d "$base/tinctor-textures.XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" > /dev/null
[ -n "${FUNCTION:-}" ] && cp "$FUNCTION" "$work/prefix/lib/cmake/tinctor/TinctorTextures.cmake"
# 32 x 32 pixels each, in six folders, each name unique so that a flattening build takes them too.
mkdir -p "$work/game/art"
if [ "$sources" = png ]; then
  cc=${CC:-cc}
  "$cc" -O2 -o "$work/texture_pictures" "$here/texture_pictures.c" -lpng16 -lz -lm
  "$cc" -O2 -static -o "$work/minimal_import" "$here/minimal_import.c" -lpng16 -lz -lm
  "$work/texture_pictures" "$work/game/art" "$count"
  importer="$work/prefix/bin/tinctor-import"
  if "$importer" --texels "$work/game/art/set0/tex0.png" "$work/probe.rgba16" > /dev/null 2>&1; then
    importer_step="--texels"
  else
    importer_step=""  # an importer from before --texels: PNG to raw only
  fi
  modes="function importer floor true"
else
  for ((i = 0; i < count; ++i)); do
    folder="$work/game/art/set$((i % 6))"
    mkdir -p "$folder"
    head -c 3072 /dev/urandom > "$folder/tex$i.raw"
  done
  modes="function bare true"
fi
cat > "$work/game/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(texture_build NONE)
find_package(tinctor REQUIRED)
file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/art/*.${SOURCES})
if(MODE STREQUAL "function")
  tinctor_add_textures(textures OUTPUT_DIR out BASE_DIR art SOURCES ${sources})
else()
  set(outputs "")
  foreach(source IN LISTS sources)
    cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/art OUTPUT_VARIABLE stem)
    cmake_path(REMOVE_EXTENSION stem LAST_ONLY)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/out/${stem}.rgba16)
    if(MODE STREQUAL "bare")
      set(command $<TARGET_FILE:tinctor::TINCTOR> ${source} ${output} > /dev/null)
    elseif(MODE STREQUAL "importer" AND IMPORTER_STEP)
      set(command $<TARGET_FILE:tinctor::tinctor-import> ${IMPORTER_STEP} ${source} ${output})
    elseif(MODE STREQUAL "importer")
      set(command $<TARGET_FILE:tinctor::tinctor-import> ${source} ${output}.rgb)
    elseif(MODE STREQUAL "floor")
      set(command ${FLOOR} ${source} ${output})
    else()
      set(command true)
    endif()
    add_custom_command(OUTPUT ${output} COMMAND ${command}
                       DEPENDS ${source} $<TARGET_FILE:tinctor::TINCTOR> VERBATIM)
    list(APPEND outputs ${output})
  endforeach()
  foreach(folder set0 set1 set2 set3 set4 set5)
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/out/${folder})
  endforeach()
  add_custom_target(textures ALL DEPENDS ${outputs})
endif()
CMAKE

for mode in $modes; do
  cmake -S "$work/game" -B "$work/$mode" -G Ninja --no-warn-unused-cli -DMODE=$mode -DSOURCES="$sources" \
        -DIMPORTER_STEP="${importer_step:-}" -DFLOOR="$work/minimal_import" \
        -DCMAKE_PREFIX_PATH="$work/prefix" > /dev/null
  ninja -C "$work/$mode" -j "$jobs" > /dev/null   # once to warm the caches
done
# The floor is only a floor if it makes what the function makes.
differing=0
if [ "$sources" = png ]; then
  while IFS= read -r made; do
    cmp -s "$work/function/out/$made" "$work/floor/out/$made" || differing=$((differing + 1))
  done < <(cd "$work/function/out" && find . -name '*.rgba16')
fi
for ((round = 0; round < rounds; ++round)); do
  for mode in $modes; do
    # The outputs and whatever the function keeps on the way (an importer's intermediate file).
    find "$work/$mode/out" "$work/$mode/CMakeFiles/tinctor" -type f -delete 2>/dev/null || true
    start=$(date +%s%N)
    ninja -C "$work/$mode" -j "$jobs" > /dev/null
    end=$(date +%s%N)
    echo "$mode $(( (end - start) / 1000 ))" >> "$work/times"
  done
done
median() { grep "^$1 " "$work/times" | cut -d' ' -f2 | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
printf '%d %s textures, ninja -j%d, medians of %d rounds (s):\n' "$count" "$sources" "$jobs" "$rounds"
if [ "$sources" = png ]; then
  awk -v f="$(median function)" -v i="$(median importer)" -v m="$(median floor)" -v t="$(median true)" \
      -v step="${importer_step:-PNG to raw}" 'BEGIN {
    printf "tinctor_add_textures  %.3f\n%-21s %.3f\nminimal_import        %.3f\ntrue                  %.3f\n",
      f / 1e6, "importer " step, i / 1e6, m / 1e6, t / 1e6
    printf "ratio function/floor  %.2f\nratio importer/floor  %.2f\n", f / m, i / m }'
  if [ "$differing" -ne 0 ]; then
    echo "texture_build.sh: $differing of $count textures differ between the function and minimal_import" >&2
    exit 1
  fi
else
  f=$(median function); b=$(median bare); t=$(median true)
  awk -v f="$f" -v b="$b" -v t="$t" 'BEGIN {
    printf "tinctor_add_textures %.3f\nbare command         %.3f\ntrue                 %.3f\nratio function/bare  %.2f\n",
      f / 1e6, b / 1e6, t / 1e6, f / b }'
fi
