#!/usr/bin/env bash
# The palettes' figures on real pictures: their quality (bench/palette_quality) on four
# photographs of python3-skimage's data folder and on the largest PNGs of a Debian game data
# package, with a summary over all of that package's PNGs; the lossless round trip
# (bench/palette_lossless) over all of them; and the cost of ci8 on a 1024 x 1024 photograph
# (the astronaut, enlarged by skimage) beside a copy and a decode (bench/palette_speed).
# Nothing is written outside a temporary folder.
#
#   bench/palette_pictures.sh [BENCH_BUILD_DIR] [GAME_DATA_PACKAGE]   (defaults: build/bench, pingus-data)
#
# Needs: apt-get install python3-skimage and the game data package (e.g. pingus-data).
set -euo pipefail
build=$(realpath "${1:-build/bench}")
package=${2:-pingus-data}
python=${PYTHON:-/usr/bin/python3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

data=$("$python" -c 'import skimage, os; print(os.path.join(os.path.dirname(skimage.__file__), "data"))')
photographs=("$data/astronaut.png" "$data/chelsea.png" "$data/coffee.png" "$data/motorcycle_left.png")
dpkg -L "$package" | grep -i '\.png$' | while read -r f; do [ -f "$f" ] && printf '%s\n' "$f"; done > "$work/art"
mapfile -t art < "$work/art"
# The six largest files of the package, for a row each.
mapfile -t largest < <(for f in "${art[@]}"; do printf '%s\t%s\n' "$(stat -c %s "$f")" "$f"; done |
                       sort -k1,1nr -k2 | head -6 | cut -f2)

echo "## Photographs and the largest pictures of $package (${#art[@]} PNGs)"
# Exit status 1 means a target missed, which the table shows; go on to the other figures.
"$build/palette_quality" "${photographs[@]}" "${largest[@]}" 2>/dev/null || echo "(a target was missed)"
echo
echo "## Every PNG of $package"
"$build/palette_quality" --summary "${art[@]}" 2>/dev/null || echo "(a target was missed)"
echo
echo "## Every PNG of $package, the texels by the nearest level (--round=nearest)"
"$build/palette_quality" --summary --round=nearest "${art[@]}" 2>/dev/null || echo "(a target was missed)"
echo
echo "## Lossless where the colours fit, by truncation and by the nearest level"
"$build/palette_lossless" "${art[@]}" 2>/dev/null
"$build/palette_lossless" --round=nearest "${art[@]}" 2>/dev/null
echo
echo "## ci8 of a 1024 x 1024 photograph"
"$python" - "$data/astronaut.png" "$work/astronaut-1024.png" <<'PY'
import sys
import numpy
import skimage.io
import skimage.transform
picture = skimage.io.imread(sys.argv[1])
larger = skimage.transform.resize(picture, (1024, 1024), order=3, anti_aliasing=False)
skimage.io.imsave(sys.argv[2], (larger * 255 + 0.5).clip(0, 255).astype(numpy.uint8), check_contrast=False)
PY
"$build/palette_speed" --picture="$work/astronaut-1024.png" --benchmark_enable_random_interleaving=true \
  --benchmark_repetitions=9 --benchmark_report_aggregates_only=true 2>&1 | grep -E 'x 1024|_median'
