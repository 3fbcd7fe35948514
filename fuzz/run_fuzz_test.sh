#!/bin/sh
# The fuzz runner keeps what it finds: run_fuzz_test.sh RUN_FUZZ_SCRIPT WORK_FOLDER
# A planted target that changes into another folder while it runs (as a target may) fails
# on chosen inputs; run_fuzz.sh, given its build folder as a relative path, must leave each failing
# input in the artifact folder, with the log of its failure beside it, in plain and in fork mode, so
# that a replay of the kept input fails again. Guarded folders of ended processes are removed.
# Exit status 77 (skipped) when clang cannot build a libFuzzer program here.
set -u
script=$1
work=$2
fail() {
  echo "FAIL: $*"
  exit 1
}

rm -rf "$work"
mkdir -p "$work/build/fuzz" "$work/build/fuzz-seeds/planted" "$work/elsewhere" "$work/tmp" || exit 1
cd "$work" || exit 1
cat > planted.cpp <<'SOURCE'
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Runs in a folder of its own, and fails on an input that begins with "PL" or is long.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const char* elsewhere = std::getenv("PLANTED_ELSEWHERE")) {
        if (chdir(elsewhere) != 0) std::abort();
    }
    if ((size >= 2 && std::memcmp(data, "PL", 2) == 0) || size >= 6) {
        std::fprintf(stderr, "planted failure reached\n");
        std::abort();
    }
    return 0;
}
SOURCE
command -v clang++ > /dev/null 2>&1 || exit 77
clang++ -g -fsanitize=fuzzer planted.cpp -o build/fuzz/fuzz_planted > clang.log 2>&1 || exit 77
printf PLANTED > build/fuzz-seeds/planted/seed
export PLANTED_ELSEWHERE="$work/elsewhere" TMPDIR="$work/tmp"

# A guarded folder left by a process that has ended (its lock free), and one in use: this shell holds
# its lock until it ends. The names carry process IDs that say nothing (the one in use names one that
# no process has, as a process of another pid namespace would have it).
command -v flock > /dev/null 2>&1 || exit 77
mkdir -p "tmp/quorvel_guarded_1_stale/outside" "tmp/quorvel_guarded_0_live"
: > "tmp/quorvel_guarded_1_stale/lock"
exec 9> "tmp/quorvel_guarded_0_live/lock"
flock --nonblock 9 || fail "the lock of the folder in use could not be taken"

# Plain mode: the seed fails at once.
bash "$script" build 5 64 planted > plain.log 2>&1
[ $? -eq 1 ] || fail "plain run did not report its finding: $(cat plain.log)"
found=$(find build/fuzz-artifacts/planted -type f ! -name '*.log' | head -n 1)
[ -n "$found" ] || fail "no failing input kept in plain mode"
[ -z "$(find elsewhere -type f)" ] || fail "a finding went into the folder the target changed into"
grep -q PL "$found" || fail "the kept input is not the planted one"
if PLANTED_ELSEWHERE= build/fuzz/fuzz_planted "$found" > replay.log 2>&1; then fail "the kept input does not fail again"; fi
grep -q "planted failure reached" "$found.log" || fail "no log of the failure beside the kept input"
[ ! -e "tmp/quorvel_guarded_1_stale" ] || fail "the stale guarded folder stayed"
[ -d "tmp/quorvel_guarded_0_live" ] || fail "the guarded folder of a running process was removed"

# Fork mode: the jobs go on after a finding; the failure's log is still kept beside each input.
rm -rf build/fuzz-artifacts build/fuzz-corpus
FUZZ_FORK=1 bash "$script" build 4 64 planted > fork.log 2>&1
[ $? -eq 1 ] || fail "fork run did not report its findings: $(cat fork.log)"
found=$(find build/fuzz-artifacts/planted -type f ! -name '*.log' | head -n 1)
[ -n "$found" ] || fail "no failing input kept in fork mode: $(cat fork.log)"
grep -q "planted failure reached" "$found.log" || fail "no log of the failure beside the input kept in fork mode"
echo "the fuzz runner keeps its findings"
