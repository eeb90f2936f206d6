#!/usr/bin/env bash
# Whole-file copy of a 100 MB text file through the layer's inline getc/putc against the
# host's stdio getc/putc loop. Prints the best of several runs of each and their ratio; extra
# arguments are further buffer sizes to try beside the layer's own (1024 bytes).
# Needs the default build of the runtime: cmake --preset default && cmake --build build --target rt
set -euo pipefail
cd "$(dirname "$0")/.."
out=bench/out
mkdir -p "$out"
runs=${RUNS:-5}

g++ -O2 -std=c++20 -Iruntime/include bench/stream_copy_rt.cpp build/runtime/librt.a -lpthread \
    -o "$out/stream_copy_rt"
g++ -O2 -std=c++20 bench/stream_copy_host.cpp -o "$out/stream_copy_host"

input=$out/copy_input.txt
if [[ ! -s $input ]]; then
  head -c 75000000 /dev/urandom | base64 >"$input"  # about 100 MB in lines of 76 bytes
fi

best_of() {  # best wall time in seconds of $runs runs of the command
  local best=
  for ((i = 0; i < runs; i++)); do
    local start end t
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc)
    if [[ -z $best ]] || (($(echo "$t < $best" | bc))); then best=$t; fi
  done
  echo "$best"
}

host=$(best_of "$out/stream_copy_host" "$input" "$out/copy_host.txt")
cmp "$input" "$out/copy_host.txt"
printf 'host stdio getc/putc        %6.3f s\n' "$host"
for size in default "$@"; do
  args=()
  [[ $size != default ]] && args=("$size")
  t=$(best_of "$out/stream_copy_rt" "$input" "$out/copy_rt.txt" "${args[@]}")
  cmp "$input" "$out/copy_rt.txt"
  printf 'rt getc/putc, buffer %-7s %6.3f s  ratio %.2f\n' "$size" "$t" "$(echo "$t / $host" | bc -l)"
done
rm -f "$out/copy_host.txt" "$out/copy_rt.txt"
