#!/bin/sh
# sort -o F F. Where F can be replaced (a regular file with one link, the user's, in a folder
# sort can write), the output is written beside it, flushed to the disk and renamed over it
# with F's mode: F holds the input or the sorted output at every moment, a SIGKILL included.
# Elsewhere the final copy cuts F first: a copy that fails or is interrupted after that keeps
# the whole sorted output in the temporary file, named on standard error (3712), and no later
# run removes it. SORT_FAULTY stops a write at a byte (tests/sort/faulty_io.cpp).
# Usage: output_onto_input.sh SORT SORT_FAULTY SCRATCH_DIR
set -u
sort=$1
faulty=$2
scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch/tmp" "$scratch/out"
TMPDIR=$scratch/tmp
export TMPDIR
F=$scratch/out/F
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
        cmp -s "$F" "$scratch/want" || fail "$1: F cut short and nothing kept: $(cat "$scratch/err")"
        [ -z "$(ls "$TMPDIR")" ] || fail "$1: left $(ls "$TMPDIR")"
    fi
}

# After a run that replaces F, however it ended: F is whole, the input or the sorted output.
check_whole() {  # case
    cmp -s "$F" "$scratch/input" || cmp -s "$F" "$scratch/want" || fail "$1: F is neither input nor output"
}

# No temporary file left in TMPDIR or beside F (a SIGKILL leaves them: cleared then).
check_clean() {  # case
    [ -z "$(ls "$TMPDIR")" ] || fail "$1: tmp holds $(ls "$TMPDIR")"
    [ "$(ls "$scratch/out")" = F ] || fail "$1: out holds $(ls "$scratch/out")"
}

clear_leftovers() { rm -f "$TMPDIR"/* "$scratch"/out/sort*; }

make_input "$scratch/input" 93750  # 1,500,000 bytes
"$sort" "$scratch/input" >"$scratch/want"

# Which way F is written: replaced by a new file with its mode, or copied onto (the same file,
# which keeps its access list and extended attributes). The replace is taken only where no
# other user can rename names in F's folder, and never gives the new content set-id bits.
# how F and its folder are made ~ the way ~ F's mode afterwards ~ what else must hold
for row in 'chmod 640 "$F"~replaced~640~' \
           'chmod 604 "$F"; ln "$F" "$scratch/link"~copied~604~' \
           'mv "$F" "$scratch/target"; ln -s "$scratch/target" "$F"~copied~777~' \
           'chown 65534 "$F"~copied~644~' \
           'chmod 775 "$scratch/out"~copied~644~' \
           'chmod 757 "$scratch/out"~copied~644~' \
           'chmod 1777 "$scratch/out"~replaced~644~' \
           'chown 65534 "$scratch/out"~copied~644~' \
           'setfacl -m u:65534:--- "$F"~copied~644~getfacl -cn "$F" 2>/dev/null | grep -qx "user:65534:---"' \
           'setfattr -n user.note -v kept "$F"~copied~644~[ "$(getfattr --only-values -n user.note "$F")" = kept ]' \
           'chmod 6755 "$F"~replaced~755~' \
           'chmod 2644 "$F"~replaced~644~'; do
    IFS='~' read -r setup way mode after <<EOF
$row
EOF
    rm -f "$F" "$scratch/link" "$scratch/target"
    chmod 755 "$scratch/out"
    chown "$(id -u)" "$scratch/out"
    cp "$scratch/input" "$F"
    chmod 644 "$F"
    eval "$setup" 2>/dev/null || continue  # another owner needs root
    before=$(ls -i "$F")
    "$sort" -o "$F" "$F" || fail "$setup: status $?"
    cmp -s "$F" "$scratch/want" || fail "$setup: wrong output"
    if [ "$(ls -i "$F")" = "$before" ]; then got=copied; else got=replaced; fi
    [ "$got" = "$way" ] || fail "$setup: $got, want $way"
    [ "$(stat -c %a "$F")" = "$mode" ] || fail "$setup: mode $(stat -c %a "$F"), want $mode"
    [ -z "$after" ] || eval "$after" || fail "$setup: lost: $after"
    check_clean "$setup"
done
rm -f "$F" "$scratch/link" "$scratch/target"
chmod 755 "$scratch/out"
chown "$(id -u)" "$scratch/out"

# Nothing after the checks acts on a name: the new file beside F, or F, swapped for a link to
# a private file at each step of the replace (LINK, LINKOUT) changes nothing of that file.
victim=$scratch/victim
for moment in "open:0:LINK:out/sort" "open:0:LINKOUT:out/sort" \
              "write:700000:LINK:out/" "write:700000:LINKOUT:out/" \
              "fsync:0:LINK:out/sort" "fsync:0:LINKOUT:out/sort" \
              "rename:0:LINK:out/sort" "rename:0:LINKOUT:out/sort"; do
    rm -f "$scratch"/out/*
    printf 'private\n' >"$victim"
    chmod 600 "$victim"
    chgrp 65534 "$victim" 2>/dev/null
    owner=$(stat -c %u:%g:%a "$victim")
    cp "$scratch/input" "$F"
    chmod 644 "$F"
    ZEQ_FAULT=$moment ZEQ_VICTIM=$victim ZEQ_OUTPUT=$F "$faulty" -o "$F" "$F" 2>"$scratch/err" ||
        fail "$moment: status $? $(cat "$scratch/err")"
    [ "$(stat -c %u:%g:%a "$victim")" = "$owner" ] || fail "$moment: the private file is $(stat -c %u:%g:%a "$victim")"
    [ "$(cat "$victim")" = private ] || fail "$moment: the private file was written"
    [ -L "$F" ] || cmp -s "$F" "$scratch/want" || fail "$moment: F is neither the link nor the output"
    [ -z "$(ls "$TMPDIR")" ] || fail "$moment: tmp holds $(ls "$TMPDIR")"
done
rm -f "$scratch"/out/* "$victim"

# An interrupt at each step of the replace and of the temporary files' creation, delivered
# by the fault seam: SIGINT while the main thread waits in the call, INTR while it goes on
# (into its step, or after the handler removed the new file). F holds the input or the
# sorted output, nothing is left behind, and the run ends by the interrupt (a run that hangs
# is killed after 20 s: status 137).
# the moment ~ options ~ what F holds afterwards
# Under the emulator (the 32-bit build) the INTR rows at calls without a descriptor (open,
# rename) are passed over: qemu-user takes the signal on the host at once and hands it to the
# program later, so the pending mask in /proc, which the seam waits on there, cannot tell
# when the program's handler has taken it. The rows at a descriptor wait for the handler's
# first removal instead and run everywhere.
case $faulty in */emulated/*) emulated=true ;; *) emulated=false ;; esac
for row in "open:1:SIGINT:$F~~input" "open:0:INTR:tmp/sort~~input" "open:3:INTR:tmp/sort~-y2~input" \
           "open:0:INTR:out/sort~~input" "write:0:INTR:out/~~input" "write:700000:INTR:out/~~input" \
           "fsync:0:SIGINT:out/sort~~input" "fsync:0:INTR:out/sort~~input" \
           "write:0:INTR:tmp/sort~-y2~input" "rename:0:INTR:out/sort~~want"; do
    IFS='~' read -r moment options holds <<EOF
$row
EOF
    case $emulated:$moment in true:open:*:INTR:* | true:rename:*:INTR:*) continue ;; esac
    cp "$scratch/input" "$F"
    # shellcheck disable=SC2086
    ZEQ_FAULT=$moment timeout -s KILL 20 "$faulty" $options -o "$F" "$F" 2>"$scratch/err"
    status=$?
    [ $status -eq 130 ] || fail "interrupt at $moment: status $status, want 130: $(cat "$scratch/err")"
    cmp -s "$F" "$scratch/$holds" || fail "interrupt at $moment: F is not the $holds"
    check_clean "interrupt at $moment"
    clear_leftovers
done

# ---- replaced ------------------------------------------------------------------------------

# A full disk or an interrupt while the new file is written: F keeps the input, both
# temporary files go, and only the write error is told.
for row in "ENOSPC~2~sort: write error on file \"$F\": No space left on device" "SIGINT~130~"; do
    IFS='~' read -r effect status message <<EOF
$row
EOF
    case $emulated:$moment in true:open:*:INTR:* | true:rename:*:INTR:*) continue ;; esac
    cp "$scratch/input" "$F"
    ZEQ_FAULT=write:700000:$effect:$scratch/out/ "$faulty" -o "$F" "$F" 2>"$scratch/err"
    got=$?
    [ $got -eq "$status" ] || fail "$effect beside F: status $got, want $status"
    [ "$(cat "$scratch/err")" = "$message" ] || fail "$effect beside F: messages '$(cat "$scratch/err")'"
    cmp -s "$F" "$scratch/input" || fail "$effect beside F: F changed"
    check_clean "$effect beside F"
done

# SIGKILL while the temporary output is written, or the new content of F (at its start, amid,
# at its end): F keeps the input.
for at in "$scratch/tmp/sort:0" "$scratch/tmp/sort:700000" \
          "$scratch/out/:0" "$scratch/out/:700000" "$scratch/out/:1499999"; do
    cp "$scratch/input" "$F"
    # the shell's own "Killed" goes where the group's errors go
    status=$( { ZEQ_FAULT=write:${at##*:}:SIGKILL:${at%:*} "$faulty" -o "$F" "$F"; echo $?; } 2>/dev/null)
    [ $status -eq 137 ] || fail "SIGKILL at $at: status $status, want 137"
    cmp -s "$F" "$scratch/input" || fail "SIGKILL at $at: F changed"
    clear_leftovers
done

# ---- copied onto (F has a second link) -------------------------------------------------------

# A full disk: F stops at 1,490,944 bytes.
cp "$scratch/input" "$F"
ln "$F" "$scratch/link"
ZEQ_FAULT=write:1490944:ENOSPC:$F "$faulty" -o "$F" "$F" 2>"$scratch/err"
status=$?
[ $status -eq 2 ] || fail "disk full: status $status, want 2"
kept=$(kept_name "$scratch/err")
printf 'sort: write error on file "%s": No space left on device\nsort: sorted output kept in "%s"\n' \
    "$F" "$kept" | cmp -s - "$scratch/err" || fail "disk full: messages '$(cat "$scratch/err")'"
[ "$(wc -c <"$F")" -eq 1490944 ] || fail "disk full: the fault did not cut F"
check_survivor "disk full"
# A later run makes and removes its own temporary files only.
cp "$scratch/input" "$scratch/G"
"$sort" -o "$scratch/G" "$scratch/G" || fail "later run: status $?"
[ -n "$kept" ] && [ -f "$kept" ] || fail "later run: the kept file is gone"
rm -f "$TMPDIR"/*

# An interrupt at a known byte of the copy: the process ends by it, the output is kept.
cp "$scratch/input" "$F"
ZEQ_FAULT=write:700000:SIGINT:$F "$faulty" -o "$F" "$F" 2>"$scratch/err"
status=$?
[ $status -eq 130 ] || fail "interrupt in the copy: status $status, want 130"
[ -n "$(kept_name "$scratch/err")" ] || fail "interrupt in the copy: nothing named: $(cat "$scratch/err")"
check_survivor "interrupt in the copy"
rm -f "$TMPDIR"/*

# A real interrupt sent as soon as F shrinks (polled, at most about 60 s): wherever it lands,
# F or the kept file holds the sorted output.
make_input "$scratch/input" 1500000  # 24 MB
"$sort" "$scratch/input" >"$scratch/want"
cp "$scratch/input" "$F"
size=$(wc -c <"$F")
"$sort" -y1024 -o "$F" "$F" 2>"$scratch/err" </dev/null &
pid=$!
tries=0
while kill -0 $pid 2>/dev/null && [ "$(wc -c <"$F")" -ge "$size" ] && [ $tries -lt 60000 ]; do
    tries=$((tries + 1))
done
kill -INT $pid 2>/dev/null
wait $pid
check_survivor "interrupt while F shrinks"
rm -f "$TMPDIR"/*

# A real SIGKILL as soon as the new file exists (polled, at most about 60 s), and amid the run.
rm -f "$scratch/link"
for moment in beside 0.3 1.0; do
    cp "$scratch/input" "$F"
    "$sort" -y1024 -o "$F" "$F" 2>/dev/null </dev/null &
    pid=$!
    if [ $moment = beside ]; then
        tries=0
        while kill -0 $pid 2>/dev/null && [ "$(ls "$scratch/out")" = F ] && [ $tries -lt 60000 ]; do
            tries=$((tries + 1))
        done
    else
        sleep $moment
    fi
    kill -KILL $pid 2>/dev/null
    wait $pid 2>/dev/null
    check_whole "SIGKILL at $moment"
    clear_leftovers
done

rm -rf "$scratch"
[ $failures -eq 0 ]
