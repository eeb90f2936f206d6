# Shared by the benchmark scripts: checks the programs they need and fixes the locale.
# Sets gnu to the system's sort; expects ours and work to be set.
prepare_bench() {
  [[ -x $ours ]] || { echo "no sort program at $ours (build first, or pass --sort)" >&2; exit 2; }
  [[ -x /usr/bin/time ]] || { echo "GNU time is needed at /usr/bin/time" >&2; exit 2; }
  gnu=$(command -v sort)
  mkdir -p "$work"
  export LC_ALL=C
}
