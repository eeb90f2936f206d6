#!/bin/bash
# Operands that cannot seek (pipes, process substitutions, /dev/stdin on a pipe, FIFOs, a
# terminal through script(1)) give what a regular file with the same bytes gives: the
# character read to skip an empty operand is never lost, and an empty pipe is skipped like an
# empty file.
# Usage: pipe_operands.sh SORT SCRATCH_DIR
set -u
sort=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch/tmp"
export TMPDIR=$scratch/tmp
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# name ~ command (bash; $sort is the program) ~ its standard output and error (printf format) ~ status
cases=(
    'sort one pipe~$sort <(printf "hello\nworld\n")~hello\nworld\n~0'
    'sort a pipe named /dev/stdin~printf "b\na\n" | $sort /dev/stdin~a\nb\n~0'
    'sort a one-byte pipe~printf x | $sort /dev/stdin~sort: file "/dev/stdin": no newline at end of file\nx\n~0'
    'sort skips empty pipes~$sort <(:) <(printf "x\n") <(:)~x\n~0'
    'check finds disorder~printf "b\na\n" | $sort -c /dev/stdin~sort: file "/dev/stdin": line 2: not ordered properly at:\na\n~1'
    'check reads the first byte~$sort -c <(printf "b\n") <(printf "ab\n") 2>/dev/null~~1'
    'check skips empty pipes~$sort -c <(printf "a\n") <(:) <(printf "b\n")~~0'
    'merge direct~$sort -m <(printf "apple\n") <(printf "banana\n")~apple\nbanana\n~0'
    'merge direct -u~$sort -mu <(printf "a\nb\n") <(printf "b\nc\n")~a\nb\nc\n~0'
    'sort a terminal (its echo, then the output)~printf "b\na\n\004" | script -qec "$sort /dev/tty" /dev/null | tr -d "\r"~b\na\na\nb\n~0'
    'merge copied runs~$sort -m <(printf "a\n") <(printf "c\n") <(:) <(printf "e\n") <(printf "b\n") <(printf "d\n") <(printf "f\n")~a\nb\nc\nd\ne\nf\n~0'
)
for row in "${cases[@]}"; do
    IFS='~' read -r name command want status <<<"$row"
    got=$(eval "$command" 2>&1; echo "status $?")
    # shellcheck disable=SC2059
    expected=$(printf "${want}status %s" "$status")
    [ "$got" = "$expected" ] || fail "$name: got '$got', want '$expected'"
done

# A FIFO of several megabytes (runs on tapes, then the merge) gives what the regular file
# gives. options | the file sent through the FIFO
awk 'BEGIN { srand(5); for (i = 0; i < 200000; i++) printf "%09d line %d\n", int(rand() * 1e9), i % 1000 }' >"$scratch/big"
"$sort" "$scratch/big" >"$scratch/sorted"
mkfifo "$scratch/fifo"
for row in "|big" "-u -k2|big" "-m|sorted" "-c|sorted"; do
    IFS='|' read -r options source <<<"$row"
    # shellcheck disable=SC2086
    "$sort" $options "$scratch/$source" >"$scratch/want"
    cat "$scratch/$source" >"$scratch/fifo" &
    # shellcheck disable=SC2086
    "$sort" $options "$scratch/fifo" >"$scratch/got"
    status=$?
    wait
    [ $status -eq 0 ] || fail "FIFO $options: status $status"
    cmp -s "$scratch/got" "$scratch/want" || fail "FIFO $options: output differs from the regular file's"
done
[ -z "$(ls -A "$TMPDIR")" ] || fail "left $(ls -A "$TMPDIR")"

rm -rf "$scratch"
[ $failures -eq 0 ]
