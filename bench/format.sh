#!/usr/bin/env bash
# Times the layer's fprintf against the host's on "%s\n" and "%d" (COUNT calls each, default
# 5000000), writing to a file and to /dev/null, and prints the ratio rt / host of the best
# of RUNS runs. Needs a built runtime: cmake --build build --target rt.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
count=${COUNT:-5000000}
runs=${RUNS:-3}
out=bench/out
mkdir -p "$out"
g++ -std=c++20 -O2 -Iruntime/include bench/format_bench.cpp "$build/runtime/librt.a" -pthread \
    -o "$out/format_bench"

# Best elapsed seconds of $runs runs of: format_bench $1 $2 $count > $3
best_time() {
    local best=""
    for _ in $(seq "$runs"); do
        local t
        t=$( { /usr/bin/time -f %e "$out/format_bench" "$1" "$2" "$count" > "$3"; } 2>&1 )
        if [[ -z $best ]] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
    done
    echo "$best"
}

printf '%-10s %-10s %8s %8s %6s\n' workload target host rt ratio
for workload in s d; do
    for target in file null; do
        sink=$out/format.$workload.txt
        [[ $target == null ]] && sink=/dev/null
        host=$(best_time host "$workload" "$sink")
        rt=$(best_time rt "$workload" "$sink")
        if [[ $target == file ]]; then
            cmp -s "$sink" <("$out/format_bench" host "$workload" "$count") || echo "outputs differ" >&2
        fi
        label=$([[ $workload == s ]] && echo '"%s\n"' || echo '"%d"')
        awk -v w="$label" -v t="$target" -v h="$host" -v r="$rt" \
            'BEGIN { printf "%-10s %-10s %8.2f %8.2f %6.2f\n", w, t, h, r, (h > 0 ? r / h : 0) }'
    done
done
