#!/bin/sh
# sort stopped while it merges on tapes, by a signal or by the file-size limit, leaves no
# temporary file behind and ends as the parent should see it.
# Usage: interrupt_cleanup.sh SORT SCRATCH_DIR
set -u
sort=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch/tmp"
TMPDIR=$scratch/tmp
export TMPDIR
awk 'BEGIN { srand(1); for (i = 0; i < 500000; i++) printf "%08d %s\n", int(rand() * 100000000), "a line long enough to fill tapes" }' >"$scratch/in"
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Polls until a tape file exists (any size) or holds data (nonempty); at most about 30 s.
wait_for_tape() {
    tries=0
    while [ $tries -lt 3000 ]; do
        for f in "$TMPDIR"/*; do
            if [ "$1" = any ] && [ -e "$f" ]; then return 0; fi
            if [ "$1" = nonempty ] && [ -s "$f" ]; then return 0; fi
        done
        sleep 0.01
        tries=$((tries + 1))
    done
    return 1
}

leftovers() { ls -A "$TMPDIR"; }

# signal sent, the number of the signal the process must end by (SIGQUIT stands for Ctrl-Break,
# which ends as an interrupt), the moment to send it
for case in "INT 2 any" "TERM 15 any" "HUP 1 any" "QUIT 2 any" \
            "INT 2 nonempty" "TERM 15 nonempty" "HUP 1 nonempty" "QUIT 2 nonempty"; do
    set -- $case
    "$sort" -y2 -o "$scratch/out" "$scratch/in" </dev/null &
    pid=$!
    if ! wait_for_tape "$3"; then
        fail "$case: no tape appeared"
        kill -KILL $pid
        wait $pid
        rm -f "$TMPDIR"/*
        continue
    fi
    kill -"$1" $pid
    wait $pid
    status=$?
    want=$((128 + $2))
    [ $status -eq $want ] || fail "$case: status $status, want $want"
    [ -z "$(leftovers)" ] || fail "$case: left $(leftovers)"
    rm -f "$TMPDIR"/*
done

# A write past the file-size limit fails like any write error: status 2, a message, no file.
(ulimit -f 200; exec "$sort" -y2 -o "$scratch/out" "$scratch/in" </dev/null 2>"$scratch/err")
status=$?
[ $status -eq 2 ] || fail "file-size limit: status $status, want 2"
grep -q "File too large" "$scratch/err" || fail "file-size limit: message '$(cat "$scratch/err")'"
[ -z "$(leftovers)" ] || fail "file-size limit: left $(leftovers)"

rm -rf "$scratch"
[ $failures -eq 0 ]
