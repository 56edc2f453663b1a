#!/usr/bin/env bash
# The README's pictures of the dither: the small photograph-like picture of bench/dither_quality
# toned three ways (truncated, ordered, diffused), packed by TINCTOR and drawn by tinctor-preview
# at twice its size, as docs/dither-MODE.png. Prints the quality table they come from.
#
#   bench/dither_pictures.sh [BENCH_BUILD_DIR] [OUT_DIR]   (defaults: build/bench, docs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build/bench}")
out=$(realpath "${2:-$here/../docs}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/dither_quality" --write="$work" "$here/../docs/brick.png" "$here/../docs/brick-art.png"
for mode in truncate ordered diffuse; do
  "$build/TINCTOR" "$work/photo-like-small-$mode.raw" "$work/$mode.rgba16" > /dev/null
  "$build/tinctor-preview" "$work/$mode.rgba16" 128 "$out/dither-$mode.png" 2
done
ls -l "$out"/dither-*.png
