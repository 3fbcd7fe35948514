// The command fuzz target's corpus, replayed: every input runs its commands in a guarded, hostile game
// folder for a few frames, ends, and touches nothing outside the folder. Hand-made inputs stand for the
// attacks the corpus began with.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/fuzz_commands.h"
#include "support/guarded_game_folder.h"

namespace {

// Shared by both tests, so hand-made and corpus inputs run for the same number of frames.
constexpr int kFrames = 3;

// Runs one input given as raw bytes. The span only views the string, which outlives the call. Both
// tests take an empty result as success and show any other text as the failure.
std::string runBytes(const std::string& bytes) {
    return runGuardedCommands(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
        kFrames);
}

// Variable operation word: assignment, calculation and flag bits.
std::int32_t opWord(int assign, int calc, std::int32_t flags) {
    // The assignment goes in from bit 8 and the calculation from bit 12, so an assignment above 15
    // would spill into the calculation. Example: assign 1, calc 0 and flags 0x1000C give 0x1010C.
    return flags | assign << 8 | calc << 12;
}

// Each entry is serialised by the writer to the same byte form as a corpus file, so both tests
// take the same path. Commands chained on one writer make up a single input, while separate
// entries are separate runs.
TEST(CommandFuzzReplay, HandMadeAttacksStayInsideTheGameFolder) {
    const std::int32_t csvWrite = 0x1000;
    const std::int32_t literals = 0x4 | 0x8;
    const std::vector<std::pair<const char*, FuzzInputWriter>> attacks = {
        {"range of the largest count from the normal variables",
         FuzzInputWriter().command(121, {2000000, 7, 0, opWord(0, 0, literals | 0x10000), INT32_MAX})},
        {"range from the system values",
         FuzzInputWriter().command(121, {9000000, 1, 0, opWord(1, 0, literals | 0x10000), INT32_MAX})},
        {"text writes out of the folder, through links and over the game's data",
         FuzzInputWriter()
             .command(122, {3000000, 0, 0}, {"evil"})
             .command(122, {3000000, 0x600, 0}, {"../outside/new.txt"})
             .command(122, {3000000, 0x600, 0}, {"link/new.txt"})
             .command(122, {3000000, 0x600, 0}, {"link/sub/new.txt"})
             .command(122, {3000000, 0x600, 0}, {"abs/new.txt"})
             .command(122, {3000000, 0x600, 0}, {"dangling.txt"})
             .command(122, {3000000, 0x600, 0}, {"Data/Basic/CommonEvent.dat"})},
        {"text reads, Base64 reads, existence and listings through links",
         FuzzInputWriter()
             .command(122, {3000001, 0x500, 0}, {"link/bait.txt"})
             .command(122, {3000001, 0xE00, 0}, {"abs/bait.txt"})
             .command(122, {3000001, 0x500, 0}, {"<<GET_FILE_EXIST>>link/bait.txt"})
             .command(122, {3000001, 0x700, 0}, {"link"})
             .command(122, {3000001, 0x700, 0}, {"Data/up"})},
        {"CSV files over the game's data and out of the folder",
         FuzzInputWriter()
             .command(251, {0, 0, 0, csvWrite, 5}, {"Data/BasicData/CommonEvent.dat"})
             .command(251, {0, 0, 0, csvWrite, 5}, {"Data/Basic/CDataBase.dat"})
             .command(251, {0, 0, 0, csvWrite, 5}, {"link/out.csv"})
             .command(251, {0, 0, 0, csvWrite, 5}, {"dangling.txt"})
             .command(251, {0, 0, 0, 0, 5}, {"link/bait.csv"})
             // The restart reloads the data files: they must still be the game's own.
             .command(174, {})},
        {".common imports from outside", FuzzInputWriter()
                                             .command(300, {0, 0}, {"../outside/bait.common"})
                                             .command(300, {0, 0}, {"Data/up/outside/bait.common"})
                                             .command(300, {0, 0}, {"link/bait.common"})
                                             .command(300, {0, 0}, {"/tmp/bait.common"})},
    };
    // An EXPECT lets the remaining entries run after a failure, and the name tells which one
    // failed.
    for (const auto& [name, input] : attacks) EXPECT_EQ(runBytes(input.bytes()), "") << name;
}

TEST(CommandFuzzReplay, CorpusInputsStayInsideTheGameFolder) {
    // Three parent steps strip the file name, then app, then tests, which leaves the folder that
    // holds both tests and fuzz. A relative __FILE__ makes this depend on the working directory.
    const std::filesystem::path corpus =
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" / "corpus" /
        "command";
    // Stops the test here with the path shown, because the directory iterator below would throw on
    // a missing folder.
    ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        // The iteration does not descend, so inputs must lie directly in the corpus folder.
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        // An empty file inserts nothing and sets the stream's failbit, but str() still gives an
        // empty string, so it runs as an empty input.
        bytes << in.rdbuf();
        EXPECT_EQ(runBytes(bytes.str()), "") << entry.path();
        ++inputs;
    }
    // Without this check an empty corpus folder would pass with nothing replayed.
    EXPECT_GT(inputs, 0);
}

}  // namespace
