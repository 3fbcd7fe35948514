// Event commands from game data. The input becomes common events (codes from the dispatch table,
// arguments biased to edge values and the variable-ID ranges, texts with text codes, parent steps,
// absolute paths, the game's own data files, links and long strings: fuzzCommonEvents), which the
// runtime runs headless for a few frames in a hostile game folder under guard. Any file created,
// changed, removed or opened outside the game folder ends the run, as a sanitizer finding does.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "fuzz_support.h"
#include "support/fuzz_commands.h"
#include "support/guarded_game_folder.h"

namespace {

// Enough for a called event to run and a wait or a restart to pass.
constexpr int kFramesPerInput = 3;
// Longer inputs add nothing: the decoder takes at most so many events of so many commands.
constexpr std::size_t kMaxInputBytes = 16384;

// Variable operation word: assignment, calculation and flag bits.
std::int32_t opWord(int assign, int calc, std::int32_t flags) {
    return flags | assign << 8 | calc << 12;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    if (size > kMaxInputBytes) return -1;  // not kept in the corpus
    const std::string findings =
        runGuardedCommands(std::span<const std::uint8_t>(data, size), kFramesPerInput);
    if (!findings.empty()) {
        std::fprintf(stderr, "commands: a file outside the game folder was touched:\n%s", findings.c_str());
        std::abort();
    }
    return 0;
}

// The attacks the target began with: each stays inside the game folder and ends.
FuzzSeeds fuzzSeeds() {
    const std::int32_t literals = 0x4 | 0x8;
    const std::int32_t csvWrite = 0x1000;
    const std::vector<std::pair<std::string, FuzzInputWriter>> seeds = {
        {"range_of_the_largest_count",
         FuzzInputWriter().command(121, {2000000, 7, 0, opWord(0, 0, literals | 0x10000), INT32_MAX})},
        {"range_from_the_system_values",
         FuzzInputWriter().command(121, {9000000, 1, 0, opWord(1, 0, literals | 0x10000), INT32_MAX})},
        {"text_writes_through_links_and_over_data",
         FuzzInputWriter()
             .command(122, {3000000, 0, 0}, {"evil"})
             .command(122, {3000000, 0x600, 0}, {"../outside/new.txt"})
             .command(122, {3000000, 0x600, 0}, {"link/new.txt"})
             .command(122, {3000000, 0x600, 0}, {"link/sub/new.txt"})
             .command(122, {3000000, 0x600, 0}, {"abs/new.txt"})
             .command(122, {3000000, 0x600, 0}, {"dangling.txt"})
             .command(122, {3000000, 0x600, 0}, {"Data/Basic/CommonEvent.dat"})},
        {"reads_existence_and_listings_through_links",
         FuzzInputWriter()
             .command(122, {3000001, 0x500, 0}, {"link/bait.txt"})
             .command(122, {3000001, 0xE00, 0}, {"abs/bait.txt"})
             .command(122, {3000001, 0x500, 0}, {"<<GET_FILE_EXIST>>Data/up/outside/bait.txt"})
             .command(122, {3000001, 0x700, 0}, {"link"})
             .command(122, {3000001, 0x700, 0}, {"Data/up"})},
        {"csv_over_data_files_then_a_restart",
         FuzzInputWriter()
             .command(251, {0, 0, 0, csvWrite, 5}, {"Data/BasicData/CommonEvent.dat"})
             .command(251, {0, 0, 0, csvWrite, 5}, {"Data/Basic/CDataBase.dat"})
             .command(251, {0, 0, 0, csvWrite, 5}, {"link/out.csv"})
             .command(251, {0, 0, 0, csvWrite, 5}, {"dangling.txt"})
             .command(251, {0, 0, 0, 0, 5}, {"link/bait.csv"})
             .command(174, {})},
        {"common_imports_from_outside", FuzzInputWriter()
                                            .command(300, {0, 0}, {"../outside/bait.common"})
                                            .command(300, {0, 0}, {"Data/up/outside/bait.common"})
                                            .command(300, {0, 0}, {"link/bait.common"})
                                            .command(300, {0, 0}, {"/tmp/bait.common"})},
        {"calls_loops_and_a_text_input", FuzzInputWriter()
                                             .command(210, {500001, 0})
                                             .command(300, {0, 0}, {"fuzz1"})
                                             .command(122, {3000002, 0x3, 5})
                                             .nextEvent()
                                             .command(179, {3})
                                             .command(121, {2000005, 1, 0, opWord(1, 0, literals)}, {}, 1)
                                             .command(498, {})
                                             .command(210, {600100, 0})},
    };
    FuzzSeeds out;
    for (const auto& [name, writer] : seeds) out.emplace_back(name, writer.bytes());
    return out;
}
