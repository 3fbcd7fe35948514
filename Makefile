# quorvel: `make run` plays the demo game, `make test` runs every test, `make test-shuffled` runs each
# test program whole in shuffled order, `make release-test` the shipped configuration's own tests (and
# builds the benchmarks), `make bench` the benchmarks, `make fuzz` fuzzes every loader for FUZZ_SECONDS
# each (clang and its fuzzer runtime).
JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/test
TSAN_DIR := build/tsan-clang
RELEASE_TEST_DIR := build/release-test
# The benchmarks are built in the release-test folder, from the same objects as its tests.
BENCH_DIR := $(RELEASE_TEST_DIR)
FUZZ_DIR := build/fuzz
# ON turns compiler warnings into errors (CI sets it; a user's newer compiler should only warn).
WERROR ?= OFF
CMAKE_FLAGS := -DQUORVEL_WERROR=$(WERROR)
FUZZ_SECONDS ?= 60
# Inputs up to 1 MB, so that files declaring large counts are reachable.
FUZZ_MAX_LEN ?= 1048576
# Empty: every target; else a space-separated list of target names.
FUZZ_TARGETS ?=
# Above 0: that many fuzzing jobs at once (libFuzzer's fork mode), going on after a finding.
FUZZ_FORK ?= 0
DEMO_DIR := build/demo-game

# The seed of the shuffled order. Empty (the default): a new random one each run, printed so that a
# failing order can be repeated with SHUFFLE_SEED=<seed>.
SHUFFLE_SEED ?=

.PHONY: all deps build run test-build test test-shuffled release-test tsan bench fuzz format clean

all: build

deps:
	@./scripts/install-deps

build: deps
	cmake -S . -B $(RELEASE_DIR) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

run: build
	@if [ -x $(RELEASE_DIR)/make_demo_game ]; then $(RELEASE_DIR)/make_demo_game $(DEMO_DIR); fi
	@mkdir -p $(DEMO_DIR)
	$(RELEASE_DIR)/quorvel $(DEMO_DIR)

# The test configuration (sanitizers), built; `make test` and `make test-shuffled` build it first.
test-build: deps
	cmake -S . -B $(TEST_DIR) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON -DQUORVEL_TESTS=ON
	cmake --build $(TEST_DIR) -j $(JOBS)

test: test-build
	cd $(TEST_DIR) && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
		ctest --output-on-failure -j $(JOBS) --timeout 300

# Every test program run whole, its tests in shuffled order: no test may depend on what another left.
test-shuffled: test-build
	./tests/run_shuffled.sh $(TEST_DIR) $(JOBS) $(SHUFFLE_SEED)

# The shipped configuration (Release, mimalloc, as `make build`) with the tests of what only it does:
# its allocator, the memory given back to the system, and the program itself running out of memory
# and failing to start. Every benchmark is built there too (not run), so that one that no longer builds
# fails here, from the objects the tests use.
RELEASE_TEST_CONFIG := $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=ON -DQUORVEL_BENCH=ON
release-test: deps
	cmake -S . -B $(RELEASE_TEST_DIR) $(RELEASE_TEST_CONFIG)
	cmake --build $(RELEASE_TEST_DIR) -j $(JOBS) --target quorvel test_release benchmarks
	cd $(RELEASE_TEST_DIR) && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
		ctest --output-on-failure -j $(JOBS) --timeout 300 -R '^(Allocator|OutOfMemory|Program|ResidentMemory)\.'

# The tests of the program's own threads built with ThreadSanitizer, by clang, so that every source is
# also compiled by the second compiler: the download worker, the release thread of large blocks, the
# audio thread with the MIDI worker, the sound-file worker and the movie worker beside the main thread,
# a thread using files below the game folder while the main thread returns to the game folder, and
# threads looking up names in one kept folder at once. Address-space randomisation is turned off for the run: the sanitizer's
# memory layout needs it on newer kernels.
TSAN_TESTS := '^(DownloadTest|LargeBlocks|MidiSynthTest|MidiByNameTest|DamagedMidi|SoundPlayingTest|MusicStreamTest|SoundFileWalkTest|SoundLengthWalk|SoundLengthQueue|EffectLoadingTest|EffectLoadTest|MovieTest|GameFolderThreadsTest|FolderNamesThreads|KilledWrites)\.'
tsan: deps
	cmake -S . -B $(TSAN_DIR) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_TSAN=ON -DQUORVEL_TESTS=ON \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(TSAN_DIR) -j $(JOBS) --target test_net test_platform test_sound
	cd $(TSAN_DIR) && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
		TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/tsan_suppressions.txt" \
		setarch $$(uname -m) -R ctest --output-on-failure --timeout 300 -R $(TSAN_TESTS)

bench: deps
	cmake -S . -B $(BENCH_DIR) $(RELEASE_TEST_CONFIG)
	cmake --build $(BENCH_DIR) -j $(JOBS) --target benchmarks
	@for b in $(BENCH_DIR)/bench_*; do echo "== $$b"; SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy $$b || exit 1; done

fuzz: deps
	cmake -S . -B $(FUZZ_DIR) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_TESTS=OFF -DQUORVEL_FUZZ=ON \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_targets
	FUZZ_FORK=$(FUZZ_FORK) ./fuzz/run_fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_MAX_LEN) $(FUZZ_TARGETS)

format:
	find src tests bench tools -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
