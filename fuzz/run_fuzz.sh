#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a while: run_fuzz.sh BUILD_DIR SECONDS MAX_LEN [TARGET...]
# Each target starts from its written seeds, the regression inputs and the corpus of earlier runs
# (kept in BUILD_DIR/fuzz-corpus/<target>); a failing input lands in BUILD_DIR/fuzz-artifacts/<target>/
# with the log of a run of it alone beside it (<input>.log, the stack of the failure). Copy it into
# fuzz/regressions/<target>/ once fixed. Exit status 1 when any target found something.
# FUZZ_FORK=N in the environment runs N jobs at once (libFuzzer's fork mode), which go on after a
# finding, so that one run collects every failing input.
set -uo pipefail

# Absolute: the command target changes into a game folder of its own while it runs, and libFuzzer
# writes findings and new corpus inputs relative to the current folder.
build=$(cd "$1" && pwd) || exit 2
seconds=$2
max_len=$3
shift 3
fork=${FUZZ_FORK:-0}
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < "$build/fuzz-targets.txt"
fi

# The guarded game folders and scratch folders of fuzz processes that have ended (a killed or timed-out
# run cannot remove its own): each is claimed by a lock on its file "lock" that its process holds for
# its life (tests/support/claimed_temp_folder.h), so only folders of this user whose lock can be taken
# here are removed; one in use stays, whatever process namespace or machine it belongs to.
remove_stale_folders() {
  local tmp=${TMPDIR:-/tmp} folder
  for folder in "$tmp"/quorvel_guarded_*_* "$tmp"/quorvel-fuzz-*; do
    [ -d "$folder" ] && [ ! -L "$folder" ] && [ -O "$folder" ] || continue
    [ -f "$folder/lock" ] && [ ! -L "$folder/lock" ] || continue
    flock --nonblock "$folder/lock" rm -rf -- "$folder"
  done
}

failed=()
remove_stale_folders
for name in "${targets[@]}"; do
  [ -n "$name" ] || continue
  corpus="$build/fuzz-corpus/$name"
  artifacts="$build/fuzz-artifacts/$name"
  log="$build/fuzz-artifacts/$name.log"
  binary="$build/fuzz/fuzz_$name"
  mkdir -p "$corpus" "$artifacts" "$build/fuzz-replayed"
  inputs=("$corpus" "$build/fuzz-seeds/$name")
  [ -d "$here/regressions/$name" ] && inputs+=("$here/regressions/$name")
  # An input that takes more than 2 GB in all (more than 1,100 MB in one allocation: the limit built
  # into the targets) or runs longer than 10 s counts as a finding: a small file must not make the
  # program take gigabytes or stall.
  # The command target watches its inputs' processor time itself (InputWatch); libFuzzer's clock-time
  # limit is only its backstop there, so that a busy machine does not make a finding of a slow input.
  # The command target keeps one game running from input to input: an input that leaves more
  # allocations alive than the one before it looks like a leak to libFuzzer, which would run it again
  # and scan the whole heap after it. Its leaks are looked for when the process ends instead (the
  # target stops its game first).
  timeout_seconds=10
  leaks=1
  if [ "$name" = commands ]; then
    timeout_seconds=100
    leaks=0
  fi
  options=(-max_total_time="$seconds" -max_len="$max_len" -timeout="$timeout_seconds" -rss_limit_mb=2048
           -detect_leaks="$leaks" -print_final_stats=1 -artifact_prefix="$artifacts/")
  if [ "$fork" -gt 0 ]; then
    options+=(-fork="$fork" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  fi
  # Findings are the inputs libFuzzer or the target wrote, not their logs nor the slow units it notes.
  count_findings() { find "$artifacts" -maxdepth 1 -type f ! -name '*.log' ! -name 'slow-unit-*' "$@"; }
  findings_before=$(count_findings | wc -l)
  echo "== fuzz_$name for ${seconds}s"
  # Targets that watch their inputs' time keep an overlong one in the artifact folder themselves.
  # A run that hangs all the same (libFuzzer's alarm inside the allocator) is ended after a while.
  QUORVEL_FUZZ_ARTIFACTS="$artifacts" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout -k 30 $((seconds + 600)) "$binary" "${options[@]}" "${inputs[@]}" 2> "$log"
  status=$?
  remove_stale_folders
  # Each failing input gets the log of a run of it alone: fork mode keeps a job's own log only in a
  # temporary folder that goes with the job, and the log of the whole run may hold many inputs.
  for input in "$artifacts"/*; do
    [ -f "$input" ] || continue
    case $input in *.log | */slow-unit-*) continue ;; esac
    [ -f "$input.log" ] && continue
    QUORVEL_FUZZ_ARTIFACTS="$build/fuzz-replayed" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
      timeout 300 "$binary" -timeout="$timeout_seconds" -rss_limit_mb=2048 "$input" > "$input.log" 2>&1
  done
  remove_stale_folders
  findings_after=$(count_findings | wc -l)
  if [ "$status" -ne 0 ] || [ "$findings_after" -gt "$findings_before" ]; then
    echo "   FOUND failing inputs in $artifacts (each with its log), see also $log"
    count_findings -newer "$binary" | sed 's/^/   /'
    tail -n 30 "$log"
    failed+=("$name")
  else
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$log" | sed 's/^/   /'
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failing inputs in: ${failed[*]}"
  exit 1
fi
echo "fuzz: nothing found in ${#targets[@]} targets"
