#!/usr/bin/env bash
# Times whole runs of TINCTOR against cp of the same page-cached file, side by side, and
# prints the ratios and the tool's peak resident memory.
#
#   bench/whole_run.sh [path/to/TINCTOR]      (default: build/release/TINCTOR)
# Needs hyperfine and GNU time (Debian: hyperfine time).
set -euo pipefail
tool=$(realpath "${1:-build/release/TINCTOR}")
runs=${RUNS:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

for need in hyperfine /usr/bin/time; do
  command -v "$need" >/dev/null || { echo "needs $need" >&2; exit 1; }
done

measure() {  # name bytes
  local name=$1 bytes=$2
  head -c "$bytes" /dev/urandom > "src-$name"
  cat "src-$name" > /dev/null   # into the page cache
  "$tool" "src-$name" "dst-$name" > /dev/null
  cp "src-$name" "copy-$name"
  hyperfine -N --warmup 5 --runs "$runs" --export-csv "$name.csv" \
    "$tool src-$name dst-$name" "cp src-$name copy-$name" > /dev/null 2>&1
  # Rows: command,mean,stddev,median,...; the tool first, then cp.
  local tool_median cp_median
  tool_median=$(awk -F, 'NR==2 {print $4}' "$name.csv")
  cp_median=$(awk -F, 'NR==3 {print $4}' "$name.csv")
  local peak
  peak=$(/usr/bin/time -v "$tool" "src-$name" "dst-$name" 2>&1 >/dev/null |
         awk -F': ' '/Maximum resident set size/ {print $2}')
  awk -v n="$name" -v b="$bytes" -v t="$tool_median" -v c="$cp_median" -v p="$peak" 'BEGIN {
    printf "%-8s %12d bytes  TINCTOR %9.3f ms  cp %9.3f ms  ratio %5.2f  peak RSS %8d KiB (source + 2/3 = %d KiB)\n",
      n, b, t * 1000, c * 1000, t / c, p, b * 5 / 3 / 1024 }'
}

measure 12B 12
measure 16MiB $((16 << 20))
measure 256MiB $((256 << 20))
