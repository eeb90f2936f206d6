#!/usr/bin/env bash
# Instructions executed (callgrind, user space) by this sort at -y1024 and by GNU sort at
# -S 1M --parallel=1, LC_ALL=C, on generated inputs of 10 MB: random words, numbers, log
# lines. Unlike times, the counts do not move with the machine's load. Prints a Markdown
# table with the ratio ours / GNU and each output's verdict against GNU's (run.sh explains
# "ties differ"); exits 1 when an output differs.
#
#   bench/instructions.sh [--sort PATH] [--mb N] [--work DIR]
#
# Needs bash, python3, GNU sort, /usr/bin/time and valgrind. Inputs are made by bench/gen.py
# into the work folder (default /tmp/sort-bench) and kept for later runs.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
ours=${SORT:-$here/../build/sort/sort}
mb=10
work=${BENCH_DIR:-/tmp/sort-bench}
while (($#)); do
  case $1 in
    --sort) ours=$2; shift ;;
    --mb) mb=$2; shift ;;
    --work) work=$2; shift ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
. "$here/common.sh"
prepare_bench
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 2; }

# The rows: input kind, then the keys ("" = whole lines).
rows() {
  printf '%s\n' "words|" "words|-k2,2 -k1,1" "numeric|-t: -k3n" "logs|" "logs|-k1,1" \
    "logs|-k3,3 -k1,1"
}

# instructions OUTFILE COMMAND...: runs the command under callgrind, output to OUTFILE;
# prints the instructions it executed.
instructions() {
  local out=$1; shift
  valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file="$work/callgrind.txt" \
    "$@" >"$out" 2>/dev/null
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/callgrind.txt"
}

echo "Ours: $ours; GNU $($gnu --version | head -n 1); $mb MB inputs, LC_ALL=C"
echo
echo "| input | options | ours -y1024 instructions | GNU -S 1M --parallel=1 instructions | ours / GNU | output |"
echo "|---|---|---|---|---|---|"
status=0
while IFS='|' read -r kind keys; do
  file=$(input "$kind" "$mb")
  # shellcheck disable=SC2086
  a=$(TMPDIR=$work instructions "$work/ours.out" "$ours" -y1024 $keys "$file")
  # shellcheck disable=SC2086
  b=$(instructions "$work/gnu.out" "$gnu" -T "$work" -S 1M --parallel=1 $keys "$file")
  same=$(verdict "$keys" "$work/ours.out" "$work/gnu.out")
  [[ $same == DIFFERENT ]] && status=1
  echo "| $kind | ${keys:-whole lines} | $a | $b |" \
       "$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }') | $same |"
done < <(rows)
rm -f "$work/ours.out" "$work/gnu.out" "$work/callgrind.txt" "$work/time.txt"
exit "$status"
