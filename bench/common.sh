# Shared by the benchmark scripts: checks the programs they need, fixes the locale, makes the
# inputs, compares outputs and times commands. Sets gnu to the system's sort; expects ours,
# here, work and (for measure) reps to be set.
prepare_bench() {
  [[ -x $ours ]] || { echo "no sort program at $ours (build first, or pass --sort)" >&2; exit 2; }
  [[ -x /usr/bin/time ]] || { echo "GNU time is needed at /usr/bin/time" >&2; exit 2; }
  gnu=$(command -v sort)
  mkdir -p "$work"
  export LC_ALL=C
}

median() { sort -g | sed -n "$(( (reps + 1) / 2 ))p"; }

# measure OUTFILE COMMAND...: runs the command reps times, output to OUTFILE; prints the
# medians "wall-seconds cpu-seconds peak-KB" (cpu = user + system: on a busy machine the
# wall time mostly measures the other load).
measure() {
  local out=$1; shift
  local wall=() cpu=() rss=() i w u s m
  for ((i = 0; i < reps; i++)); do
    /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$@" >"$out" 2>/dev/null
    read -r w u s m < <(tail -n 1 "$work/time.txt")
    wall+=("$w")
    cpu+=("$(awk -v u="$u" -v s="$s" 'BEGIN{printf "%.2f", u + s}')")
    rss+=("$m")
  done
  echo "$(printf '%s\n' "${wall[@]}" | median) $(printf '%s\n' "${cpu[@]}" | median)" \
       "$(printf '%s\n' "${rss[@]}" | median)"
}

input() {  # kind megabytes -> path, made on first use
  local file=$work/$1-$2MB.txt
  [[ -s $file ]] || python3 "$here/gen.py" "$1" "$2" "$file"
  echo "$file"
}

# keys ours-output other-output -> "same", "ties differ" (keyed order holds, the same lines,
# equal keys in another order: the others break ties by the whole line) or "DIFFERENT".
verdict() {
  local keys=$1
  if cmp -s "$2" "$3"; then echo same
  # shellcheck disable=SC2086
  elif [[ -n $keys && $keys != -u ]] && $gnu -s -c $keys "$2" 2>/dev/null \
       && [[ $($gnu -T "$work" "$2" | cksum) == $($gnu -T "$work" "$3" | cksum) ]]; then
    echo "ties differ"
  else echo DIFFERENT
  fi
}
