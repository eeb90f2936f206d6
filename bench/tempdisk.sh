#!/usr/bin/env bash
# Peak temporary disk of a sort that merges on tapes: runs the sort with TMPDIR set to a
# fresh folder, sums the disk blocks the files there hold every millisecond while it runs, and
# prints the peak and its ratio to the input size.
#
#   bench/tempdisk.sh [--sort PATH] [--mb N] [--kind words] [--work DIR] [-- SORT-OPTIONS...]
#
# Defaults: 100 MB of random words, sort options -y2. Needs bash, python3 and GNU stat.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
ours=${SORT:-$here/../build/sort/sort}
mb=100
kind=words
work=${BENCH_DIR:-/tmp/sort-bench}
opts=(-y2)
while (($#)); do
  case $1 in
    --sort) ours=$2; shift ;;
    --mb) mb=$2; shift ;;
    --kind) kind=$2; shift ;;
    --work) work=$2; shift ;;
    --) shift; opts=("$@"); break ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
[[ -x $ours ]] || { echo "no sort program at $ours (build first, or pass --sort)" >&2; exit 2; }
mkdir -p "$work"
export LC_ALL=C

input=$work/$kind-${mb}MB.txt
[[ -s $input ]] || python3 "$here/gen.py" "$kind" "$mb" "$input"
temp=$(mktemp -d "$work/tempdisk.XXXXXX")
trap 'rm -rf "$temp"' EXIT

# Starts the sort and sums the disk blocks (512 bytes each) of the files in the temporary
# folder every millisecond until it ends; prints the largest sum.
peak=$(python3 - "$temp" "$ours" "${opts[@]}" "$input" <<'EOF'
import os, subprocess, sys, time
temp, command = sys.argv[1], sys.argv[2:]
sort = subprocess.Popen(command, env=dict(os.environ, TMPDIR=temp), stdout=subprocess.DEVNULL)
peak = 0
while True:
    running = sort.poll() is None
    total = 0
    for entry in os.scandir(temp):
        try:
            total += entry.stat(follow_symlinks=False).st_blocks * 512
        except FileNotFoundError:
            pass  # removed since the listing
    peak = max(peak, total)
    if not running:
        break
    time.sleep(0.001)
print(peak)
sys.exit(sort.returncode)
EOF
)

size=$(stat -c %s "$input")
echo "sort ${opts[*]} on $mb MB of $kind: peak temporary disk $peak bytes," \
     "$(awk -v p="$peak" -v s="$size" 'BEGIN { printf "%.2f", p / s }') times the input ($size bytes)"
