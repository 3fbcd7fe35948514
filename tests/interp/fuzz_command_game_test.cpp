// The game of the command fuzz target serves every input of a process: each input starts from the
// game's start, whatever ran before it. Each case runs in a child process of its own, where the first
// run is a run alone (only the game's set-up ran before it).
#include "support/fuzz_command_game.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "state/variable_store.h"
#include "support/fuzz_commands.h"

namespace {

constexpr int kFrames = 12;
constexpr std::int32_t V20 = 2000020, V21 = 2000021, V22 = 2000022, S0 = 3000000, S1 = 3000001;
constexpr std::int32_t kFrameSkipValue = 9000033, kRandomStateValue = 9000110;
// Variable operation words: "=" with a calculation, both operands literal or the first one read.
constexpr std::int32_t kSum = 0x4 | 0x8, kRandomBetween = 0x4 | 0x8 | 6 << 12, kRead = 0x8;

// Leaves behind what a restart does not undo by itself: a file in the game folder, another random
// state, another frame-skip setting.
std::string changesWhatTheGameKeeps() {
    return FuzzInputWriter()
        .command(121, {V20, 1, 1000000, kRandomBetween})
        .command(121, {kRandomStateValue, 777, 0, kSum})
        .command(121, {V21, 1, 1000000, kRandomBetween})
        .command(121, {kFrameSkipValue, 2, 0, kSum})
        .command(122, {S0, 0x000, 0}, {"left behind"})
        .command(122, {S0, 0x600, 0}, {"a.txt"})
        .bytes();
}

// Reads it back: a random number, the frame-skip setting and whether the file is there.
std::string readsWhatTheGameKeeps() {
    return FuzzInputWriter()
        .command(121, {V20, 1, 1000000, kRandomBetween})
        .command(121, {V22, kFrameSkipValue, 0, kRead})
        .command(122, {S1, 0x500, 0}, {"<<GET_FILE_EXIST>>a.txt"})
        .bytes();
}

// The input's normal and string variables after its frames; empty when the guard saw something.
std::string playAndRead(const std::string& input) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    if (!runGuardedCommands(bytes, kFrames).empty()) return std::string();
    std::string state;
    for (std::int32_t id = 2000000; id < 2000100; ++id) state += std::to_string(g_variableStore.getNumber(id)) + ",";
    for (std::int32_t id = S0; id < S0 + 10; ++id) state += g_variableStore.getString(id) + "|";
    return state;
}

TEST(CommandFuzzGame, AnInputGivesTheSameResultWhateverRanBefore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string changes = changesWhatTheGameKeeps(), reads = readsWhatTheGameKeeps();
    for (const auto& [first, second] : {std::pair{changes, reads}, std::pair{reads, changes}}) {
        auto run = [&]() -> int {
            const std::string alone = playAndRead(first);
            // The input ran: its random number is drawn, and the file of the other is not there yet.
            if (alone.empty() || g_variableStore.getNumber(V20) == 0) return 2;
            if (first == reads && g_variableStore.getString(S1) != "0") return 3;
            if (playAndRead(second).empty()) return 4;
            if (first == changes && g_variableStore.getString(S1) != "0") return 5;
            return playAndRead(first) == alone ? 0 : 6;
        };
        EXPECT_EXIT(std::exit(run()), ::testing::ExitedWithCode(0), "")
            << (first == changes ? "the input that changes" : "the input that reads") << " first";
    }
}

}  // namespace
