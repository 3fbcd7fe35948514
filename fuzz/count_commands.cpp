// Counts the event commands that the command target runs over a corpus: count_commands PATH...
// Every file under the paths (in name order, in one process, as a fuzzing run takes them) goes through
// the target as libFuzzer would hand it over, and the frame budget's own counts are summed over the
// inputs: the costly commands (each looks at the clock after itself) and the cheap ones (each target of
// a range among them). These counts end each frame on the target's counted clock, so the figure is the
// same in every process and on any machine.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "runner/frame_budget.h"

// The command target's set-up before its first input (fuzz/targets/commands.cpp).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> roots;
    for (int i = 1; i < argc; ++i) roots.push_back(std::filesystem::absolute(argv[i]));
    if (roots.empty()) {
        std::fprintf(stderr, "usage: %s PATH... (inputs of the command target, or folders of them)\n", argv[0]);
        return 2;
    }
    prepareFuzzProcess();
    disableInputWatch();
    // The game is set up first, as libFuzzer sets it up: its own commands are not the inputs'.
    LLVMFuzzerInitialize(&argc, &argv);
    // The counts so far, the cheap commands counted since the last look at the clock taken in.
    const auto counted = [] {
        checkFrameBudgetAfterCheapCommands();
        return frameBudgetWork();
    };
    int inputs = 0;
    std::int64_t costly = 0, cheap = 0;
    const bool read = forEachInputFile(roots, [&](const std::filesystem::path&, const std::string& bytes) {
        const FrameBudgetWork before = counted();
        runFuzzInput(bytes);
        const FrameBudgetWork after = counted();
        costly += after.costlyCommands - before.costlyCommands;
        cheap += after.cheapCommands - before.cheapCommands;
        ++inputs;
    });
    if (!read) return 1;
    std::printf("%d inputs: %" PRId64 " costly + %" PRId64 " cheap = %" PRId64 " commands\n", inputs, costly,
                cheap, costly + cheap);
    return 0;
}
