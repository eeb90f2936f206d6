#!/bin/sh
# Proves that sort's files use only those below them: every symbol an object file takes from
# another sort object file must be defined in a file at or below it in LAYERS.
#   tests/sort/layers.sh OBJECT...
set -eu

# Top to bottom; a file may use the files after it.
LAYERS="driver workarea check merge memsort records keys sortprefix sortcmp support"

rank() {  # the layer number of an object file (driver.cpp.o -> 1), 0 when not listed
    stem=$(basename "$1"); stem=${stem%%.*}
    n=0
    for layer in $LAYERS; do
        n=$((n + 1))
        if [ "$layer" = "$stem" ]; then echo $n; return; fi
    done
    echo 0
}

defined=$(mktemp)
trap 'rm -f "$defined"' EXIT
for object in "$@"; do
    if [ ! -f "$object" ]; then echo "$object: no such object file" >&2; exit 1; fi
    r=$(rank "$object")
    if [ "$r" = 0 ]; then echo "$(basename "$object"): not in LAYERS" >&2; exit 1; fi
    nm -g --defined-only "$object" | awk -v r="$r" 'NF == 3 { print $3, r }' >> "$defined"
done

status=0
for object in "$@"; do
    r=$(rank "$object")
    # Symbols this file takes whose every definition lies above it.
    upward=$(nm -u "$object" | awk '{ print $NF }' | sort -u |
             awk -v r="$r" 'NR == FNR { if (!($1 in best) || $2 > best[$1]) best[$1] = $2; next }
                            ($1 in best) && best[$1] < r { print $1 }' "$defined" -)
    for symbol in $upward; do
        echo "$(basename "$object") uses $(echo "$symbol" | c++filt) from a file above it" >&2
        status=1
    done
done
exit $status
