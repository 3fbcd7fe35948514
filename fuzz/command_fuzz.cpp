// Fuzz target for event commands: the input becomes common events (codes from the dispatch table,
// arguments biased to edge values and the variable-ID ranges, texts with text codes, parent steps,
// absolute paths, links and long strings), which the runtime runs headless for a few frames in a
// hostile game folder under guard. Any file created, changed, removed or opened outside the game
// folder stops the run; so do the sanitizers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "support/guarded_game_folder.h"

namespace {

// Enough for a called event to run and a wait or a restart to pass.
constexpr int kFramesPerInput = 3;
// Inputs beyond this size add nothing the decoder does not cut off anyway.
constexpr std::size_t kMaxInputBytes = 16384;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInputBytes) return -1;  // not kept in the corpus
    const std::string findings =
        runGuardedCommands(std::span<const std::uint8_t>(data, size), kFramesPerInput);
    if (!findings.empty()) {
        std::fprintf(stderr, "command fuzz: a file outside the game folder was touched:\n%s",
                     findings.c_str());
        std::abort();
    }
    return 0;
}
