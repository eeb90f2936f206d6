#!/usr/bin/env bash
# Times the layer's fprintf against the host's on "%s\n" and "%d" (COUNT calls each, default
# 5000000), writing to a file and to /dev/null. For each, the best of RUNS runs of user CPU
# seconds (the formatting itself) and of user + system seconds (with the writes: the layer's
# stream buffer is 1024 bytes, the host's 4096), and the ratios rt / host.
# Needs a built runtime: cmake --build build --target rt.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
count=${COUNT:-5000000}
runs=${RUNS:-5}
out=bench/out
mkdir -p "$out"
g++ -std=c++20 -O2 -Iruntime/include bench/format_bench.cpp "$build/runtime/librt.a" -pthread \
    -o "$out/format_bench"

# "user total" CPU seconds, each the best of $runs runs of: format_bench $1 $2 $count > $3
best_times() {
    for _ in $(seq "$runs"); do
        { /usr/bin/time -f '%U %S' "$out/format_bench" "$1" "$2" "$count" > "$3"; } 2>&1
    done | awk 'NR == 1 || $1 < u { u = $1 } NR == 1 || $1 + $2 < t { t = $1 + $2 }
                END { printf "%.2f %.2f\n", u, t }'
}

printf '%-8s %-6s %10s %10s %6s %10s %10s %6s\n' format sink "host user" "rt user" ratio \
    "host cpu" "rt cpu" ratio
for workload in s d; do
    for target in file null; do
        sink=$out/format.$workload.txt
        [[ $target == null ]] && sink=/dev/null
        read -r host_user host_cpu < <(best_times host "$workload" "$sink")
        read -r rt_user rt_cpu < <(best_times rt "$workload" "$sink")
        if [[ $target == file ]]; then
            cmp -s "$sink" <("$out/format_bench" host "$workload" "$count") || echo "outputs differ" >&2
        fi
        label=$([[ $workload == s ]] && echo '%s\n' || echo '%d')
        LABEL=$label awk -v t="$target" -v hu="$host_user" -v ru="$rt_user" -v hc="$host_cpu" \
            -v rc="$rt_cpu" 'BEGIN { printf "%-8s %-6s %10.2f %10.2f %6.2f %10.2f %10.2f %6.2f\n",
                ENVIRON["LABEL"], t, hu, ru, (hu > 0 ? ru / hu : 0), hc, rc, (hc > 0 ? rc / hc : 0) }'
    done
done
