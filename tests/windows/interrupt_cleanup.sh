#!/bin/sh
# The Windows sort under wine, interrupted while it merges on tapes: wine turns SIGINT into a
# Ctrl-C console event, the sort removes every temporary file and ends with status 258, of
# which the host sees the low byte, 2.
# Usage: interrupt_cleanup.sh SORT_EXE SCRATCH_DIR EMULATOR...
set -u
sort=$1
scratch=$2
shift 2
rm -rf "$scratch"
mkdir -p "$scratch/tmp"
TMPDIR=$scratch/tmp
WINEDEBUG=-all
export TMPDIR WINEDEBUG
awk 'BEGIN { srand(1); for (i = 0; i < 100000; i++) printf "%08d %s\n", int(rand() * 100000000), "a line long enough to fill tapes" }' >"$scratch/in"
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The sort's files; wine keeps a folder of its own (wine-*) there too.
tapes() { ls -A "$TMPDIR" | grep -v '^wine-'; }

# Polls until a tape file exists (any size) or holds data (nonempty); at most about 30 s.
wait_for_tape() {
    tries=0
    while [ $tries -lt 3000 ]; do
        for f in "$TMPDIR"/sort*; do
            if [ "$1" = any ] && [ -e "$f" ]; then return 0; fi
            if [ "$1" = nonempty ] && [ -s "$f" ]; then return 0; fi
        done
        sleep 0.01
        tries=$((tries + 1))
    done
    return 1
}

# A file deleted while open goes when its last handle closes; wine closes the handles of an
# ended process a moment after the host sees it end. At most about 5 s.
wait_for_no_tapes() {
    tries=0
    while [ -n "$(tapes)" ] && [ $tries -lt 500 ]; do
        sleep 0.01
        tries=$((tries + 1))
    done
}

for moment in any nonempty any nonempty; do
    "$@" "$sort" -y2 -o "$scratch/out" "$scratch/in" </dev/null &
    pid=$!
    if ! wait_for_tape "$moment"; then
        fail "$moment: no tape appeared"
        kill -KILL $pid
        wait $pid
        rm -f "$TMPDIR"/sort*
        continue
    fi
    kill -INT $pid
    wait $pid
    status=$?
    [ $status -eq 2 ] || fail "$moment: status $status, want 2 (258)"
    wait_for_no_tapes
    [ -z "$(tapes)" ] || fail "$moment: left $(tapes)"
    [ ! -e "$scratch/out" ] || fail "$moment: the output was written"
    rm -f "$TMPDIR"/sort* "$scratch/out"
done

rm -rf "$scratch"
[ $failures -eq 0 ]
