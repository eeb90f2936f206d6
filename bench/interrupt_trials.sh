#!/bin/bash
# A one-off measurement, not run by CI: TRIALS runs of `sort -o F F` on a 4 MB input, each
# sent SIGINT or SIGTERM (by turns) at a random moment of the run, while two busy loops
# (nice 19) compete for the processors. Counts F emptied or partial (neither the input nor
# the sorted output), hangs (alive 1 s after the signal; then killed), runs that left files
# in TMPDIR or beside F, and unexpected statuses (neither 0 nor the signal's).
# Usage: bench/interrupt_trials.sh SORT [TRIALS] [SCRATCH_DIR]
set -u
sort=$1
trials=${2:-2000}
scratch=${3:-/tmp/interrupt_trials}
rm -rf "$scratch"
mkdir -p "$scratch/tmp" "$scratch/out"
export TMPDIR=$scratch/tmp
F=$scratch/out/F

awk 'BEGIN { srand(5); for (j = 0; j < 250000; j++) printf "%015d\n", int(rand() * 1e9) }' >"$scratch/input"
"$sort" "$scratch/input" >"$scratch/want"

busy() { nice -n 19 sh -c 'while :; do :; done' & }
busy
busy1=$!
busy
busy2=$!
trap 'kill $busy1 $busy2 2>/dev/null' EXIT

# The length of an undisturbed run, in milliseconds, sets the range of the moments.
cp "$scratch/input" "$F"
start=$(date +%s%N)
"$sort" -o "$F" "$F"
length=$((($(date +%s%N) - start) / 1000000 + 1))

emptied=0 partial=0 hangs=0 left=0 odd=0 new=0 old=0 slowest=0
for ((i = 0; i < trials; i++)); do
    if ((i % 2)); then sig=TERM want=143; else sig=INT want=130; fi
    cp "$scratch/input" "$F"
    "$sort" -o "$F" "$F" 2>/dev/null </dev/null &
    pid=$!
    sleep "$(awk -v r=$RANDOM -v l=$length 'BEGIN { printf "%.4f", r / 32768 * l * 1.2 / 1000 }')"
    kill -$sig $pid 2>/dev/null
    sent=$(date +%s%N)
    for ((t = 0; t < 100; t++)); do
        kill -0 $pid 2>/dev/null || break
        sleep 0.01
    done
    took=$((($(date +%s%N) - sent) / 1000000))
    ((took > slowest)) && slowest=$took
    if kill -0 $pid 2>/dev/null; then
        hangs=$((hangs + 1))
        kill -KILL $pid
    fi
    wait $pid
    status=$?
    [ $status -eq 0 ] || [ $status -eq $want ] || [ $status -eq 137 ] || odd=$((odd + 1))
    if cmp -s "$F" "$scratch/want"; then
        new=$((new + 1))
    elif cmp -s "$F" "$scratch/input"; then
        old=$((old + 1))
    elif [ ! -s "$F" ]; then
        emptied=$((emptied + 1))
    else
        partial=$((partial + 1))
    fi
    if [ -n "$(ls -A "$TMPDIR")" ] || [ "$(ls -A "$scratch/out")" != F ]; then
        left=$((left + 1))
        rm -f "$TMPDIR"/* "$scratch"/out/sort*
    fi
done
echo "trials $trials (run ${length} ms): F old $old, new $new, emptied $emptied, partial $partial;" \
     "hangs $hangs; runs that left files $left; unexpected statuses $odd; slowest end ${slowest} ms"
rm -rf "$scratch"
