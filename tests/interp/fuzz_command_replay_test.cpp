// The inputs kept for the command fuzz target (fuzz/regressions/commands) give the same result
// whatever ran before them: run one after another and then in the reverse order, each input ends in
// the same state (what a game can read, what the runtime keeps outside the state a restart replaces,
// the reports, the files of the game folder), and after each input and the reset the state is the one
// a new process has. Every kept input runs, those kept for the time they took and those that end the
// game among them; one draws random numbers, so every input starts from the same random state. The runs
// happen in a child process of their own; the frames' time budget is counted on a clock of commands,
// not of the machine, so that a busy machine ends no frame earlier than an idle one.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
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

std::vector<Input> keptInputs() {
    std::vector<Input> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(QUORVEL_FUZZ_REGRESSIONS "/commands")) {
        std::ifstream in(entry.path(), std::ios::binary);
        inputs.push_back({entry.path().filename().string(),
                          std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())});
    }
    std::sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) { return a.name < b.name; });
    return inputs;
}

// What follows the threads that run beside the unpaced frames: how far a download got in them on the
// download job's worker (system values 43 to 48 and 51, the failure report it may end with, system
// string 54, its files "got..." and the mark its temporary carries while the worker writes it, named
// with a number drawn at random), and how many sounds are held (an effect is let go once the mixer has
// played it). The reset puts all of it back, which the state check sees.
bool followsAThread(const std::string& line) {
    for (const char* prefix : {"value 43 ", "value 44 ", "value 45 ", "value 46 ", "value 47 ", "value 48 ",
                               "value 51 ", "string 54 ", "got", "Picture/got", "sounds held "})
        if (line.starts_with(prefix)) return true;
    const std::string_view name = std::string_view(line).substr(0, line.find(' '));
    return name.find(".own-") != std::string_view::npos;
}

// The runs of a child process as the target runs its inputs, on the clock of commands, with the check.
void prepareRuns() {
    setFuzzFrameClock(countedClock);
    setFrameBudgetMicroseconds(kFrameMicroseconds);
    setFuzzStateCheck(true);
}

// Runs the input; its end state without what follows a thread, or the findings of the run after
// "findings:".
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
        if (!followsAThread(line)) kept += line + "\n";
        at = end + 1;
    }
    return kept;
}

TEST(CommandFuzzReplay, EachKeptInputEndsAsItDoesAloneAfterAnyOther) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<Input> inputs = keptInputs();
    ASSERT_GE(inputs.size(), 10u);
    auto run = [&]() -> int {
        prepareRuns();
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

// The check fails when what the reset should have put back stays changed: something a game can read
// (the software-drawing flag of "Game.ini", system value 85) and something the runtime keeps outside
// the state a restart replaces, which a game reads only through its frames (the "SEandBGM" switch of
// "Game.ini", which allows music and sound effects). Neither is changed by a game, so the harness does
// not put them back; each is changed between two runs here, as a run could change such a value.
TEST(CommandFuzzReplay, TheStateCheckFailsOnWhatTheResetLeavesChanged) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<Input> inputs = keptInputs();
    ASSERT_FALSE(inputs.empty());
    struct Case {
        const char* name;
        int* value;
        const char* line;
    };
    for (const Case& c : {Case{"software drawing", &g_softModeFlag, "value 85 "},
                          Case{"sound switch", &g_soundSwitch, "settings "}}) {
        auto run = [&]() -> int {
            prepareRuns();
            if (play(inputs.front()).starts_with("findings:")) return 2;
            *c.value = *c.value == 1 ? 0 : 1;
            const std::string second = play(inputs.front());
            const bool seen = second.find("now: " + std::string(c.line)) != std::string::npos;
            return second.starts_with("findings:") && seen ? 0 : 3;
        };
        EXPECT_EXIT(std::exit(run()), ::testing::ExitedWithCode(0), "") << c.name;
    }
}

}  // namespace
