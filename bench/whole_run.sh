#!/usr/bin/env bash
# Times whole runs of TINCTOR against cp of the same page-cached file and against a do-nothing
# static program, side by side in interleaved rounds, on a tmpfs where there is one, and prints
# the medians, the ratios and each one's peak resident memory. At 12 bytes it also times
# minimal_run.c, the least a safe conversion can do (read, pack, unnamed temporary, link,
# rename, two lines), against which start-up is judged.
#
#   bench/whole_run.sh [path/to/TINCTOR]      (default: build/release/TINCTOR)
#   SIZES="12 65536" ROUNDS=11 bench/whole_run.sh   (fewer sizes or rounds)
#   OTHER=path/to/another/TINCTOR bench/whole_run.sh (start-up of another build beside it)
# Needs a C compiler with a static C library.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=$(realpath "${1:-build/release/TINCTOR}")
sizes=${SIZES:-"12 65536 1048576 67108864 1073741824"}
base=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
work=$(mktemp -d "$base/tinctor-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

cc=${CC:-cc}
"$cc" -O2 -o "$work/run_rounds" "$here/run_rounds.c"
printf 'int main(void) { return 0; }\n' > "$work/nothing.c"
"$cc" -O2 -static -o "$work/nothing" "$work/nothing.c"
"$cc" -O2 -static -o "$work/minimal_run" "$here/minimal_run.c"

rounds_for() {  # fewer rounds where each takes long
  if [ "$1" -ge 1073741824 ]; then echo "${ROUNDS:-7}"; elif [ "$1" -ge 67108864 ]; then echo "${ROUNDS:-21}"; else echo "${ROUNDS:-201}"; fi
}

printf '%-10s %12s %12s %12s %8s %8s %10s %10s\n' size TINCTOR_ms cp_ms nothing_ms vs_cp vs_none TINCTOR_KiB cp_KiB
for bytes in $sizes; do
  head -c "$bytes" /dev/urandom > "$work/src"
  "$tool" "$work/src" "$work/dst" > /dev/null
  cp "$work/src" "$work/copy"
  "$work/run_rounds" "$(rounds_for "$bytes")" \
      -- "$tool" "$work/src" "$work/dst" -- cp "$work/src" "$work/copy" -- "$work/nothing" |
    awk -v b="$bytes" '{ t[NR] = $2; m[NR] = $3 } END {
      printf "%-10d %12.3f %12.3f %12.3f %8.2f %8.2f %10d %10d\n",
        b, t[1] * 1000, t[2] * 1000, t[3] * 1000, t[1] / t[2], t[1] / t[3], m[1], m[2] }'
  rm -f "$work/src" "$work/dst" "$work/copy"
done

# Start-up: a 12-byte run against the minimal one and against doing nothing, and another build
# of the tool where one is given, all in the same rounds.
head -c 12 /dev/urandom > "$work/src"
"$tool" "$work/src" "$work/dst" > /dev/null
"$work/minimal_run" "$work/src" "$work/minimal" > /dev/null
others=()
if [ -n "${OTHER:-}" ]; then
  "$OTHER" "$work/src" "$work/other" > /dev/null
  others=(-- "$(realpath "$OTHER")" "$work/src" "$work/other")
fi
printf '\n%-10s %12s %12s %12s %10s %8s\n' start-up TINCTOR_ms minimal_ms nothing_ms vs_minimal vs_none
"$work/run_rounds" "${ROUNDS:-1001}" \
    -- "$tool" "$work/src" "$work/dst" -- "$work/minimal_run" "$work/src" "$work/minimal" -- "$work/nothing" \
    "${others[@]}" |
  awk '{ t[NR] = $2 } END {
    printf "%-10s %12.3f %12.3f %12.3f %10.2f %8.2f\n", "12", t[1] * 1000, t[2] * 1000, t[3] * 1000, t[1] / t[2], t[1] / t[3]
    if (NR > 3) printf "%-10s %12.3f %12s %12s %10.2f %8.2f\n", "other", t[4] * 1000, "", "", t[4] / t[2], t[4] / t[3] }'
