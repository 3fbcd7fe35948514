#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a while: run_fuzz.sh BUILD_DIR SECONDS MAX_LEN [TARGET...]
# Each target starts from its written seeds, the regression inputs and the corpus of earlier runs
# (kept in BUILD_DIR/fuzz-corpus/<target>); a failing input lands in BUILD_DIR/fuzz-artifacts/<target>/.
# Copy it into fuzz/regressions/<target>/ once fixed. Exit status 1 when any target found something.
set -uo pipefail

build=$1
seconds=$2
max_len=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < "$build/fuzz-targets.txt"
fi

failed=()
for name in "${targets[@]}"; do
  [ -n "$name" ] || continue
  corpus="$build/fuzz-corpus/$name"
  artifacts="$build/fuzz-artifacts/$name"
  mkdir -p "$corpus" "$artifacts"
  inputs=("$corpus" "$build/fuzz-seeds/$name")
  [ -d "$here/regressions/$name" ] && inputs+=("$here/regressions/$name")
  echo "== fuzz_$name for ${seconds}s"
  # An input that takes more than 2 GB (in one allocation or in all) or runs longer than 10 s counts
  # as a finding: a small file must not make the program take gigabytes or stall.
  if ! SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$build/fuzz/fuzz_$name" \
      -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" \
      "${inputs[@]}" 2> "$build/fuzz-artifacts/$name.log"; then
    echo "   FOUND a failing input, see $build/fuzz-artifacts/$name.log"
    tail -n 30 "$build/fuzz-artifacts/$name.log"
    failed+=("$name")
  else
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$build/fuzz-artifacts/$name.log" | sed 's/^/   /'
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failing inputs in: ${failed[*]}"
  exit 1
fi
echo "fuzz: nothing found in ${#targets[@]} targets"
