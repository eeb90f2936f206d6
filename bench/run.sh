#!/usr/bin/env bash
# Benchmark this sort against GNU sort, busybox sort and toybox sort on deterministic inputs;
# prints a Markdown report.
#
#   bench/run.sh [--sort PATH] [--sizes "1 10 100"] [--kinds "words ..."] [--reps N]
#                [--work DIR] [--no-large] [--large-only]
#
# Needs bash, python3, GNU sort and /usr/bin/time (GNU time); busybox and toybox are measured
# when installed (apt-get install busybox toybox) and left out otherwise. Inputs are made once
# by bench/gen.py into the work folder (default /tmp/sort-bench) and kept for later runs.
# Every workload is sorted by ours at -y1024 against GNU at -S 1M --parallel=1, ours at the
# defaults against GNU at -S 250K --batch-size=5 --parallel=1, and ours at the defaults
# against GNU, busybox and toybox at theirs. Each command runs --reps times (default 3); the
# report gives the median wall time, CPU time (user + system) and peak resident set size, and
# lists the commands. Outputs are compared with the other program's: byte for byte for
# whole-line order, and for keyed order by GNU's own check (-s -c) of our output.
# Finally 200 MB of generated lines are sorted with the defaults and must equal GNU sort's
# output in the C locale.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
ours=${SORT:-$here/../build/sort/sort}
sizes="1 10 100"
kinds="words numeric short sorted reversed dups logs paths"
reps=3
work=${BENCH_DIR:-/tmp/sort-bench}
large=1
matrix=1
while (($#)); do
  case $1 in
    --sort) ours=$2; shift ;;
    --sizes) sizes=$2; shift ;;
    --kinds) kinds=$2; shift ;;
    --reps) reps=$2; shift ;;
    --work) work=$2; shift ;;
    --no-large) large=0 ;;
    --large-only) matrix=0 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
. "$here/common.sh"
prepare_bench

key_sets_for() {  # the sort keys a kind is benchmarked with, one set per line ("" = whole lines)
  case $1 in
    words) printf '%s\n' "" "-k2,2 -k1,1" "-f" "-k2,2f" ;;
    numeric) printf '%s\n' "-t: -k3n" "-t: -k2,2n" "-t: -k1,1 -k3,3nr" ;;
    dups) printf '%s\n' "" "-u" ;;
    logs) printf '%s\n' "" "-k1,1" "-k3,3 -k1,1" ;;
    paths) printf '%s\n' "" "-t/ -k4" ;;
    *) echo "" ;;
  esac
}

# The command line of a setting (a program and its options, or "defaults"), without keys
# and input: "ours -y1024", "gnu -S 1M --parallel=1", "busybox defaults" ...
command_for() {
  local program=${1%% *} opts=${1#* }
  [[ $opts == defaults ]] && opts=
  case $program in
    ours) echo "env TMPDIR=$work $ours${opts:+ $opts}" ;;
    gnu) echo "$gnu -T $work${opts:+ $opts}" ;;
    busybox) echo "busybox sort${opts:+ $opts}" ;;
    toybox) echo "toybox sort${opts:+ $opts}" ;;
  esac
}

# The pairings measured for every workload: ours at a budget | the other at the same one.
pairings() {
  echo "ours -y1024|gnu -S 1M --parallel=1"
  echo "ours defaults|gnu -S 250K --batch-size=5 --parallel=1"
  echo "ours defaults|gnu defaults"
  command -v busybox >/dev/null && echo "ours defaults|busybox defaults"
  command -v toybox >/dev/null && echo "ours defaults|toybox defaults"
  return 0
}

declare -A ours_medians ours_output  # per workload: ours at each budget runs once

# One workload (kind, size, file, keys): ours at each budget once, against every pairing.
run_row() {
  local kind=$1 mb=$2 file=$3 keys=$4 pairing ours_setting other_setting aw ac am bw bc bm
  ours_medians=()
  ours_output=()
  while IFS= read -r pairing; do
    ours_setting=${pairing%%|*}
    other_setting=${pairing#*|}
    if [[ -z ${ours_medians[$ours_setting]:-} ]]; then
      ours_output[$ours_setting]=$work/ours-${#ours_output[@]}.out
      # shellcheck disable=SC2046
      ours_medians[$ours_setting]=$(measure "${ours_output[$ours_setting]}" \
        $(command_for "$ours_setting") $keys "$file")
    fi
    read -r aw ac am <<<"${ours_medians[$ours_setting]}"
    # shellcheck disable=SC2046
    read -r bw bc bm < <(measure "$work/other.out" $(command_for "$other_setting") $keys "$file")
    printf '| %s %s | %s | %s / %s | %s | %s | %s | %s | %s | %s | %s |\n' \
      "$kind" "$keys" "$mb" "$ours_setting" "$other_setting" "$aw" "$bw" "$ac" "$bc" \
      "$am" "$bm" "$(verdict "$keys" "${ours_output[$ours_setting]}" "$work/other.out")"
  done < <(pairings)
}

run_matrix() {
  echo "| input | MB | pairing | ours wall s | other wall s | ours cpu s | other cpu s | ours KB | other KB | output |"
  echo "|---|---|---|---|---|---|---|---|---|---|"
  local kind mb file keys
  for mb in $sizes; do
    for kind in $kinds; do
      file=$(input "$kind" "$mb")
      while IFS= read -r keys <&3; do
        run_row "$kind" "$mb" "$file" "$keys"
      done 3< <(key_sets_for "$kind")
    done
  done
  echo
  echo "Commands (keys and the input file follow each):"
  echo
  while IFS= read -r pairing; do
    echo "- ${pairing%%|*}: \`$(command_for "${pairing%%|*}")\`; ${pairing#*|}: \`$(command_for "${pairing#*|}")\`"
  done < <(pairings)
}

run_large() {
  local file aw ac am bw bc bm
  file=$(input words 200)
  read -r aw ac am < <(reps=1 measure "$work/ours.out" env TMPDIR="$work" "$ours" "$file")
  read -r bw bc bm < <(reps=1 measure "$work/gnu.out" "$gnu" -T "$work" "$file")
  echo
  echo "200 MB of random words at the defaults: ours $aw s wall, $ac s cpu, peak $am KB;" \
       "GNU sort $bw s wall, $bc s cpu, peak $bm KB."
  if cmp -s "$work/ours.out" "$work/gnu.out"; then
    echo "Output identical to GNU sort's (LC_ALL=C)."
  else
    echo "OUTPUT DIFFERS from GNU sort's (LC_ALL=C)."
    return 1
  fi
}

echo "Machine: $(nproc) cores, $(uname -sr); GNU $($gnu --version | head -n 1); reps $reps"
echo
((matrix)) && run_matrix
((large)) && run_large
rm -f "$work"/ours*.out "$work/gnu.out" "$work/other.out" "$work/time.txt"
