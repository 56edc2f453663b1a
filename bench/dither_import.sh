#!/usr/bin/env bash
# tinctor-import itself on a 4096 x 4096 photograph-like PNG (made by dither_speed), plain and
# with each tone option, side by side in interleaved rounds (bench/run_rounds.c), on a tmpfs
# where there is one. Prints each one's median wall time, peak memory and ratio to plain.
#
#   bench/dither_import.sh [BUILD_DIR]     (default: build/bench, with dither_speed and tinctor-import)
#   ROUNDS=21 SIDE=2048 bench/dither_import.sh
#   EXTRA=--texels bench/dither_import.sh       (options given to every run, here the texels)
# Needs a C compiler.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build/bench}")
rounds=${ROUNDS:-11}
base=${TMPDIR:-/tmp}
[ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
work=$(mktemp -d "$base/tinctor-dither.XXXXXX")
trap 'rm -rf "$work"' EXIT

"${CC:-cc}" -O2 -o "$work/run_rounds" "$here/run_rounds.c"
"$build/dither_speed" --write-png="$work/photo.png" --side="${SIDE:-4096}"
import=$build/tinctor-import
options=("" --round=nearest --dither=ordered --dither=diffuse)
read -r -a extra <<< "${EXTRA:-}"
commands=()
for i in "${!options[@]}"; do
  # Each once before timing, so that a refused option shows at once.
  "$import" "${extra[@]}" ${options[$i]} "$work/photo.png" "$work/out$i.raw"
  commands+=(-- "$import" "${extra[@]}" ${options[$i]} "$work/photo.png" "$work/out$i.raw")
done
printf '%-18s %10s %10s %6s\n' option median_ms peak_KiB ratio
"$work/run_rounds" "$rounds" "${commands[@]}" |
  awk -v names="plain ${options[*]:1}" 'BEGIN { split(names, n, " ") } { t[NR] = $2; m[NR] = $3 } END {
    for (i = 1; i <= NR; ++i) printf "%-18s %10.1f %10d %6.2f\n", n[i], t[i] * 1000, m[i], t[i] / t[1] }'
