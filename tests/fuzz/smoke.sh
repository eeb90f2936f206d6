#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target briefly from its seed corpus, when clang
# is there; skips with a line saying so when it is not.
#   tests/fuzz/smoke.sh [SECONDS]   (default 10 a target)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-10}

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz smoke: skipped (no clang++ for libFuzzer)"
  exit 0
fi

cmake --preset fuzz
cmake --build --preset fuzz
# New inputs go to a scratch corpus first in line, so the seeds in the tree stay as they are.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for source in tests/fuzz/corpus/*/; do
  target=$(basename "$source")
  mkdir -p "$scratch/$target"
  echo "fuzz smoke: $target for ${seconds}s"
  build-fuzz/tests/fuzz/fuzz_"$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$scratch/" "$scratch/$target" "$source" 2>&1 | tail -n 12 > "$scratch/$target.log" || {
    cat "$scratch/$target.log"
    echo "fuzz smoke: $target failed" >&2
    exit 1
  }
  grep -E '^stat::number_of_executed_units' "$scratch/$target.log" || true
done
