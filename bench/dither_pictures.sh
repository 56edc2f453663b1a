#!/usr/bin/env bash
# The README's pictures of the dither: the small photograph-like picture of bench/dither_quality,
# imported three ways (plain, --dither=ordered, --dither=diffuse) with tinctor-import --texels
# and drawn by tinctor-preview at twice its size, as docs/dither-truncate.png,
# docs/dither-ordered.png and docs/dither-diffuse.png. Prints the quality table they come from,
# and checks that tinctor-import's source output is the quality program's toned picture.
#
#   bench/dither_pictures.sh [BENCH_BUILD_DIR] [OUT_DIR]   (defaults: build/bench, docs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build/bench}")
out=$(realpath "${2:-$here/../docs}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/dither_quality" --write="$work" "$here/../docs/brick.png" "$here/../docs/brick-art.png"
picture=$work/photo-like-small.png
for mode in truncate ordered diffuse; do
  option=()
  [ "$mode" != truncate ] && option=(--dither=$mode)
  "$build/tinctor-import" "${option[@]}" "$picture" "$work/$mode.raw"
  cmp "$work/$mode.raw" "$work/photo-like-small-$mode.raw"
  "$build/tinctor-import" --texels "${option[@]}" "$picture" "$work/$mode.rgba16"
  "$build/tinctor-preview" "$work/$mode.rgba16" 128 "$out/dither-$mode.png" 2
done
ls -l "$out"/dither-*.png
