// The inputs kept for the command fuzz target (fuzz/regressions/commands) give the same result
// whatever ran before them: run one after another and then in the reverse order, each input ends in
// the same state (what a game can read, the reports, the files of the game folder), and after each
// input and the reset the state is the one the first start left. The runs happen in a child process of
// their own, whose first run is a run alone; the frames' time budget is counted on a clock of commands,
// not of the machine, so that a busy machine ends no frame earlier than an idle one.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/shared_globals.h"
#include "runner/frame_budget.h"
#include "support/fuzz_command_game.h"

namespace {

constexpr int kFrames = 12;
// The command target's budget per frame, as in fuzz/targets/commands.cpp.
constexpr std::int64_t kFrameMicroseconds = 5000;

// A millisecond a look: a frame ends after twenty looks at the clock.
std::int64_t g_looks = 0;
std::int64_t countedClock() {
    return (g_looks++) * 1000;
}

struct Input {
    std::string name;
    std::string bytes;
};

// The inputs kept for the time they took ("string-...": a string doubled in a loop, a text shown on
// 100,000 pictures) are left out: they leave nothing behind that the others do not, and each costs
// seconds here (Fuzz.Replay.commands replays them).
std::vector<Input> keptInputs() {
    std::vector<Input> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(QUORVEL_FUZZ_REGRESSIONS "/commands")) {
        if (entry.path().filename().string().starts_with("string-")) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        inputs.push_back({entry.path().filename().string(),
                          std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())});
    }
    std::sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) { return a.name < b.name; });
    return inputs;
}

// What follows the download job's worker thread, which runs beside the unpaced frames: how far a
// download got in them (system values 43 to 48 and 51, the failure report it may end with, system
// string 54, and its files "got..."). The reset puts all of it back, which the state check sees.
bool followsTheDownload(const std::string& line) {
    for (const char* prefix : {"value 43 ", "value 44 ", "value 45 ", "value 46 ", "value 47 ", "value 48 ",
                               "value 51 ", "string 54 ", "got", "Picture/got"})
        if (line.starts_with(prefix)) return true;
    return false;
}

// Runs the input; its end state without what follows the download's worker, or the findings of the
// run after "findings:".
std::string play(const Input& input) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(input.bytes.data()),
                                              input.bytes.size());
    const std::string findings = runGuardedCommands(bytes, kFrames);
    if (!findings.empty()) return "findings: " + findings;
    const std::string state = fuzzGameState();
    std::string kept;
    for (std::size_t at = 0; at < state.size();) {
        const std::size_t end = std::min(state.find('\n', at), state.size());
        const std::string line = state.substr(at, end - at);
        if (!followsTheDownload(line)) kept += line + "\n";
        at = end + 1;
    }
    return kept;
}

TEST(CommandFuzzReplay, EachKeptInputEndsAsItDoesAloneAfterAnyOther) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<Input> inputs = keptInputs();
    ASSERT_GE(inputs.size(), 10u);
    auto run = [&]() -> int {
        setFuzzFrameClock(countedClock);
        setFrameBudgetMicroseconds(kFrameMicroseconds);
        setFuzzStateCheck(true);
        std::vector<std::string> ends;
        for (const Input& input : inputs) {
            ends.push_back(play(input));
            if (ends.back().starts_with("findings:")) {
                std::fprintf(stderr, "%s: %s", input.name.c_str(), ends.back().c_str());
                return 2;
            }
        }
        int status = 0;
        for (std::size_t i = inputs.size(); i-- > 0;) {
            const std::string end = play(inputs[i]);
            if (end != ends[i]) {
                std::fprintf(stderr, "%s ends otherwise after %s:\n--- first\n%s--- again\n%s", inputs[i].name.c_str(),
                             i + 1 < inputs.size() ? inputs[i + 1].name.c_str() : "the input before it", ends[i].c_str(),
                             end.c_str());
                status = 3;
            }
        }
        return status;
    };
    EXPECT_EXIT(std::exit(run()), ::testing::ExitedWithCode(0), "");
}

// The check fails when something a game can read stays changed after the reset: here a value that the
// harness does not put back (the software-drawing flag of "Game.ini", system value 85), changed
// between two runs as a run could change it.
TEST(CommandFuzzReplay, TheStateCheckFailsOnWhatTheResetLeavesChanged) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<Input> inputs = keptInputs();
    ASSERT_FALSE(inputs.empty());
    auto run = [&]() -> int {
        setFuzzStateCheck(true);
        if (play(inputs.front()).starts_with("findings:")) return 2;
        g_softModeFlag = g_softModeFlag == 1 ? 0 : 1;
        const std::string second = play(inputs.front());
        return second.starts_with("findings:") && second.find("value 85") != std::string::npos ? 0 : 3;
    };
    EXPECT_EXIT(std::exit(run()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
