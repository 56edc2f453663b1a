#!/usr/bin/env bash
# Cycles per 16 pixels of each kernel's loop, as llvm-mca models it on CPUs that have the
# kernel's instruction set: the figure for data already in the caches. The loop is taken from
# the kernel built as the library builds it: the backward branch around the plain-store step.
#
#   bench/loop_cycles.sh        (needs g++, llvm-mca; for NEON also aarch64-linux-gnu-g++)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# kernel, pixels per step, compiler, flags (comma-separated), instruction that marks the loop,
# CPUs
kernels=(
  "ssse3 8 g++ -mssse3 pmaddubsw znver3 icelake-server sapphirerapids"
  "avx2 16 g++ -mavx2 vpmaddubsw znver3 icelake-server sapphirerapids"
  "avx512bw 32 g++ -mavx512f,-mavx512bw vpmaddubsw skylake-avx512 icelake-server sapphirerapids"
  "avx512vbmi 32 g++ -mavx512f,-mavx512bw,-mavx512vbmi vpmaddubsw icelake-server sapphirerapids"
  "neon 16 aarch64-linux-gnu-g++ -O2 st2 neoverse-n1 cortex-a76"
)
printf '%-12s %-16s %12s\n' kernel cpu cycles/16px
for entry in "${kernels[@]}"; do
  read -r name pixels compiler flags marker cpus <<< "$entry"
  if ! command -v "$compiler" > /dev/null; then
    printf '%-12s %-16s %12s\n' "$name" - "no $compiler"
    continue
  fi
  triple=x86_64; [ "$name" = neon ] && triple=aarch64
  "$compiler" -std=c++17 -O2 ${flags//,/ } -I"$root" -S -o "$work/$name.s" "$root/texel/convert_$name.cpp"
  # The first loop (a label, then a branch back to it) holding the marker and no streaming
  # store or prefetch.
  awk -v marker="$marker" '
    /^\.L[0-9A-Za-z_]+:/ { label = substr($1, 1, length($1) - 1); body[label] = ""; open[label] = 1; next }
    {
      for (l in open) body[l] = body[l] $0 "\n"
      if (NF >= 2 && ($2 in open) && $1 ~ /^(j|b|cb|tb)/ &&
          index(body[$2], marker) && !index(body[$2], "movnt") && !index(body[$2], "prefetch")) {
        printf "%s", body[$2]; exit
      }
    }' "$work/$name.s" | grep -v '^\s*\.' > "$work/$name.loop"
  [ -s "$work/$name.loop" ] || { echo "$name: loop not found" >&2; exit 1; }
  for cpu in $cpus; do
    throughput=$(llvm-mca -mtriple="$triple" -mcpu="$cpu" "$work/$name.loop" 2> /dev/null |
                 awk '/Block RThroughput:/ { print $3; exit }')
    awk -v k="$name" -v c="$cpu" -v t="$throughput" -v p="$pixels" \
        'BEGIN { printf "%-12s %-16s %12.2f\n", k, c, t * 16 / p }'
  done
done
