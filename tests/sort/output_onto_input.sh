#!/bin/sh
# sort -o F F whose final copy onto F fails or is interrupted after F was cut: the whole sorted
# output survives in the temporary file, named on standard error (3712), and no later run
# removes it. SORT_FAULTY stops the copy at a byte (tests/sort/faulty_io.cpp).
# Usage: output_onto_input.sh SORT SORT_FAULTY SCRATCH_DIR
set -u
sort=$1
faulty=$2
scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch/tmp"
TMPDIR=$scratch/tmp
export TMPDIR
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# count lines of 16 bytes in a random order
make_input() { awk -v n="$2" 'BEGIN { srand(3); for (j = 0; j < n; j++) printf "%015d\n", int(rand() * 1e9) }' >"$1"; }

# The file named by the last "kept" message of err, or nothing.
kept_name() { sed -n 's/^sort: sorted output kept in "\(.*\)"$/\1/p' "$1" | tail -n 1; }

# After a run that ended in the copy: F holds the sorted output, or the named kept file does.
check_survivor() {  # case
    kept=$(kept_name "$scratch/err")
    if [ -n "$kept" ]; then
        cmp -s "$kept" "$scratch/want" || fail "$1: the kept file is not the sorted output"
        [ "$(ls "$TMPDIR")" = "$(basename "$kept")" ] || fail "$1: tmp holds $(ls "$TMPDIR")"
    else
        cmp -s "$scratch/F" "$scratch/want" || fail "$1: F cut short and nothing kept: $(cat "$scratch/err")"
        [ -z "$(ls "$TMPDIR")" ] || fail "$1: left $(ls "$TMPDIR")"
    fi
}

make_input "$scratch/input" 93750  # 1,500,000 bytes
"$sort" "$scratch/input" >"$scratch/want"

# A full disk: F stops at 1,490,944 bytes.
cp "$scratch/input" "$scratch/F"
ZEQ_FAULT=write:1490944:ENOSPC:$scratch/F "$faulty" -o "$scratch/F" "$scratch/F" 2>"$scratch/err"
status=$?
[ $status -eq 2 ] || fail "disk full: status $status, want 2"
kept=$(kept_name "$scratch/err")
printf 'sort: write error on file "%s": No space left on device\nsort: sorted output kept in "%s"\n' \
    "$scratch/F" "$kept" | cmp -s - "$scratch/err" || fail "disk full: messages '$(cat "$scratch/err")'"
[ "$(wc -c <"$scratch/F")" -eq 1490944 ] || fail "disk full: the fault did not cut F"
check_survivor "disk full"
# A later run makes and removes its own temporary files only.
cp "$scratch/input" "$scratch/G"
"$sort" -o "$scratch/G" "$scratch/G" || fail "later run: status $?"
[ -n "$kept" ] && [ -f "$kept" ] || fail "later run: the kept file is gone"
rm -f "$TMPDIR"/*

# An interrupt at a known byte of the copy: the process ends by it, the output is kept.
cp "$scratch/input" "$scratch/F"
ZEQ_FAULT=write:700000:SIGINT:$scratch/F "$faulty" -o "$scratch/F" "$scratch/F" 2>"$scratch/err"
status=$?
[ $status -eq 130 ] || fail "interrupt in the copy: status $status, want 130"
[ -n "$(kept_name "$scratch/err")" ] || fail "interrupt in the copy: nothing named: $(cat "$scratch/err")"
check_survivor "interrupt in the copy"
rm -f "$TMPDIR"/*

# A real interrupt sent as soon as F shrinks (polled, at most about 60 s): wherever it lands,
# F or the kept file holds the sorted output.
make_input "$scratch/input" 1500000  # 24 MB
"$sort" "$scratch/input" >"$scratch/want"
cp "$scratch/input" "$scratch/F"
size=$(wc -c <"$scratch/F")
"$sort" -y1024 -o "$scratch/F" "$scratch/F" 2>"$scratch/err" </dev/null &
pid=$!
tries=0
while kill -0 $pid 2>/dev/null && [ "$(wc -c <"$scratch/F")" -ge "$size" ] && [ $tries -lt 60000 ]; do
    tries=$((tries + 1))
done
kill -INT $pid 2>/dev/null
wait $pid
check_survivor "interrupt while F shrinks"

rm -rf "$scratch"
[ $failures -eq 0 ]
