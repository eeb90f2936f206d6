#!/usr/bin/env bash
# How whole-line sorting time grows with the input: random words (bench/gen.py words) at
# each size, ours at -y1024 against GNU sort at -S 1M --parallel=1 (LC_ALL=C). Writes
# scaling.csv (one row per program and size: medians of wall and CPU seconds, peak KB) and
# scaling.svg (time against input size, both programs) into the output folder, and prints
# the table.
#
#   bench/scaling.sh [--sort PATH] [--sizes "10 100 1000"] [--reps N] [--work DIR] [--out DIR]
#
# Needs bash, python3, GNU sort and /usr/bin/time. The output folder defaults to bench/, where
# RESULTS.md shows the plot; the 1000 MB input needs about 4 GB free in the work folder.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
ours=${SORT:-$here/../build/sort/sort}
sizes="10 100 1000"
reps=1
work=${BENCH_DIR:-/tmp/sort-bench}
out=$here
while (($#)); do
  case $1 in
    --sort) ours=$2; shift ;;
    --sizes) sizes=$2; shift ;;
    --reps) reps=$2; shift ;;
    --work) work=$2; shift ;;
    --out) out=$2; shift ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
. "$here/common.sh"
prepare_bench
mkdir -p "$out"

csv=$out/scaling.csv
echo "mb,program,command,wall_s,cpu_s,peak_kb" >"$csv"
echo "| MB | ours -y1024 wall s | GNU -S 1M wall s | ours cpu s | GNU cpu s | ours KB | GNU KB | wall ratio | output |"
echo "|---|---|---|---|---|---|---|---|---|"
for mb in $sizes; do
  file=$(input words "$mb")
  read -r aw ac am < <(measure "$work/ours.out" env TMPDIR="$work" "$ours" -y1024 "$file")
  read -r bw bc bm < <(measure "$work/gnu.out" "$gnu" -T "$work" -S 1M --parallel=1 "$file")
  echo "$mb,ours,$ours -y1024,$aw,$ac,$am" >>"$csv"
  echo "$mb,gnu,$gnu -S 1M --parallel=1,$bw,$bc,$bm" >>"$csv"
  same=same
  cmp -s "$work/ours.out" "$work/gnu.out" || same=DIFFERENT
  echo "| $mb | $aw | $bw | $ac | $bc | $am | $bm |" \
       "$(awk -v a="$aw" -v b="$bw" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }') | $same |"
done
rm -f "$work/ours.out" "$work/gnu.out" "$work/time.txt"
python3 "$here/plot_scaling.py" "$csv" "$out/scaling.svg"
echo
echo "Wrote $csv and $out/scaling.svg (LC_ALL=C, $(nproc) cores, reps $reps)."
