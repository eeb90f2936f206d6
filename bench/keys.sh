#!/usr/bin/env bash
# Key comparison benchmark: plain, -k2,2n, -t: -k3 and -f sorts of one input that fits the
# default work area (about 240 KB, so everything is sorted in memory and the time is spent
# in the comparisons), each run many times by this sort and by GNU sort (LC_ALL=C,
# --parallel=1). Prints a Markdown table of whole-process times and their ratio.
#
#   bench/keys.sh [--sort PATH] [--runs N] [--work DIR]
#
# Needs bash, python3, GNU sort and /usr/bin/time. Each output is checked: byte for byte
# against GNU's where the order is total, else by GNU's own check (-c) of our output.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
ours=${SORT:-$here/../build/sort/sort}
runs=200
work=${BENCH_DIR:-/tmp/sort-keys-bench}
while (($#)); do
  case $1 in
    --sort) ours=$2; shift ;;
    --runs) runs=$2; shift ;;
    --work) work=$2; shift ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
. "$here/common.sh"
prepare_bench

# Lines like "Kqzrw 48213 abd:XyQ:07311 tail": mixed-case words, distinct numbers without
# leading zeros (so numeric ties are rare and GNU's tie-break agrees), colon fields.
input=$work/keys-240KB.txt
python3 - "$input" <<'EOF'
import random, string, sys
rng = random.Random(1234)
def word(n):
    return "".join(rng.choice(string.ascii_letters) for _ in range(n))
lines, size = [], 0
numbers = rng.sample(range(1, 10**6), 20000)
while size < 240_000:
    line = "%s %d %s:%s:%05d %s" % (word(rng.randint(3, 8)), numbers[len(lines)],
                                   word(3), word(3), rng.randint(0, 99999), word(rng.randint(0, 6)))
    lines.append(line)
    size += len(line) + 1
open(sys.argv[1], "w").write("\n".join(lines) + "\n")
EOF

# seconds PROGRAM ARGS...: wall time of running the sort $runs times, output discarded.
seconds() {
  /usr/bin/time -f %e bash -c 'for ((i = 0; i < $0; i++)); do "$@" >/dev/null; done' \
    "$runs" "$@" 2>&1 >/dev/null | tail -n 1
}

printf 'Input: %s bytes, %s lines; %s runs each.\n\n' "$(wc -c <"$input")" "$(wc -l <"$input")" "$runs"
printf '| sort | ours (s) | GNU (s) | ours / GNU | output |\n|---|---|---|---|---|\n'
for keys in "" "-k2,2n" "-t: -k3" "-f"; do
  # shellcheck disable=SC2086
  "$ours" $keys "$input" >"$work/ours.out"
  # shellcheck disable=SC2086
  "$gnu" --parallel=1 $keys "$input" >"$work/gnu.out"
  if cmp -s "$work/ours.out" "$work/gnu.out"; then verdict=same
  # shellcheck disable=SC2086
  elif "$gnu" -c $keys "$work/ours.out" 2>/dev/null; then verdict="in order (ties differ)"
  else verdict=WRONG
  fi
  # shellcheck disable=SC2086
  t_ours=$(seconds "$ours" $keys "$input")
  # shellcheck disable=SC2086
  t_gnu=$(seconds "$gnu" --parallel=1 $keys "$input")
  ratio=$(python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / max(float(sys.argv[2]), 1e-9)))" "$t_ours" "$t_gnu")
  printf '| %s | %s | %s | %s | %s |\n' "${keys:-plain}" "$t_ours" "$t_gnu" "$ratio" "$verdict"
done
