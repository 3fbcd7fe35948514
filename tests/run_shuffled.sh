#!/usr/bin/env bash
# Runs every test program of a build whole, its tests in shuffled order, a few programs at a time: a
# test that leans on what an earlier one left behind (or that leaves what breaks a later one) fails
# here although it passes alone. The seed is printed; giving it again repeats the same orders.
# Arguments: the build folder, the number of programs run at once, and optionally the seed (1..99999).
set -u
build=$1
jobs=${2:-2}
seed=${3:-}
if [ -z "$seed" ]; then
    seed=$(( $(od -An -N4 -tu4 /dev/urandom) % 99999 + 1 ))
fi
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
echo "test programs run whole in shuffled order, seed $seed (make test-shuffled SHUFFLE_SEED=$seed repeats it)"

# The largest programs first: they tend to run longest.
programs=$(ls -S "$build"/test_* 2>/dev/null | while read -r p; do [ -x "$p" ] && [ -f "$p" ] && echo "$p"; done)
[ -n "$programs" ] || { echo "no test programs in $build"; exit 1; }

run_one() {
    local program=$1 name
    name=$(basename "$program")
    local start=$SECONDS
    (cd "$build" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        "./$name" --gtest_shuffle --gtest_random_seed="$seed" > "$logs/$name.log" 2>&1)
    echo $? > "$logs/$name.status"
    echo "$name: $( [ "$(cat "$logs/$name.status")" = 0 ] && echo passed || echo FAILED) in $((SECONDS - start)) s"
}

running=0
for program in $programs; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n
        running=$((running - 1))
    fi
    run_one "$program" &
    running=$((running + 1))
done
wait

failed=0
for program in $programs; do
    name=$(basename "$program")
    [ "$(cat "$logs/$name.status" 2>/dev/null)" = 0 ] && continue
    failed=1
    echo "==== $name failed (seed $seed); the output of its failed tests:"
    # Each failed test's lines, from its start to its end; the whole tail when it crashed.
    awk '/^\[ RUN      \]/ { buffer = "" } { buffer = buffer $0 "\n" }
         /^\[  FAILED  \] .*\(/ { printf "%s", buffer; buffer = "" }
         END { if (buffer != "" && buffer !~ /PASSED|FAILED/) printf "%s", buffer }' "$logs/$name.log" | tail -n 400
done
exit $failed
