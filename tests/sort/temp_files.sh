#!/bin/sh
# Temporary files are created exclusively and for their owner alone. In a shared TMPDIR
# (sticky, world-writable) a name someone else took first (a link to nowhere, a file) is
# passed over for the next name: nothing is created through the link, the planted file is
# neither read, written nor removed, and the sort gives its usual output.
# Usage: temp_files.sh SORT SCRATCH_DIR
set -u
sort=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch/tmp"
chmod 1777 "$scratch/tmp"
TMPDIR=$scratch/tmp
victim=$scratch/victim
export TMPDIR victim
umask 022
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

awk 'BEGIN { srand(7); for (i = 0; i < 20000; i++) printf "%08d\n", int(rand() * 1e8) }' >"$scratch/in"
"$sort" "$scratch/in" >"$scratch/want"

# Runs sort after PLANT took the first temporary name of sort's process ($name): the shell
# plants at the name of its own process number, then becomes sort.
with_first_name_taken() {  # PLANT SORT ARGUMENT...
    sh -c 'name=$(printf "%s/sort%04X.aaa" "$TMPDIR" $(($$ % 65536))); eval "$1"; shift; exec "$@"' \
        planter "$@"
}

# what is planted ~ the check afterwards (the planted name is the only entry left in TMPDIR)
for row in 'ln -s "$victim" "$name"~[ ! -e "$victim" ] && [ -L "$TMPDIR"/sort*.aaa ]' \
           'echo mine >"$name"~[ "$(cat "$TMPDIR"/sort*.aaa)" = mine ]'; do
    plant=${row%%~*}
    check=${row#*~}
    for options in "" "-y2"; do
        rm -f "$TMPDIR"/* "$scratch/out"
        # shellcheck disable=SC2086
        with_first_name_taken "$plant" "$sort" $options -o "$scratch/out" "$scratch/in"
        status=$?
        [ $status -eq 0 ] || fail "$plant, $options: status $status"
        cmp -s "$scratch/out" "$scratch/want" || fail "$plant, $options: wrong output"
        eval "$check" || fail "$plant, $options: the planted name was followed or removed"
        [ "$(ls -A "$TMPDIR" | wc -l)" -eq 1 ] || fail "$plant, $options: left $(ls -A "$TMPDIR")"
    done
done

# The tapes and the -o temporary (kept here by -V -V -V) are the owner's alone.
rm -f "$TMPDIR"/*
"$sort" -V -V -V -y2 -o "$scratch/out" "$scratch/in" 2>/dev/null
[ "$(find "$TMPDIR" -type f -perm 600 | wc -l)" -ge 3 ] || fail "too few temporary files kept"
[ -z "$(find "$TMPDIR" -type f ! -perm 600)" ] || fail "modes: $(ls -l "$TMPDIR")"

rm -rf "$scratch"
[ $failures -eq 0 ]
