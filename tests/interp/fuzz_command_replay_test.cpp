// The inputs kept for the command fuzz target (fuzz/regressions/commands) give the same result
// whatever ran before them and in whatever process they run: each input ends in the same state (what a
// game can read, what the runtime keeps outside the state a restart replaces, the reports, the files of
// the game folder) in two fresh processes that run them one after another in opposite orders; after
// each input and the reset the state is the one a new process has (the state check). Every kept
// input runs, those kept for the time they took and those that end the game among them; one draws
// random numbers, so every input starts from the same random state. The runs happen in child
// processes of their own, on the harness's clock of commands (a busy machine ends no frame earlier).
#include <algorithm>
#include <cstdint>
#include <cstdio>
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
#include "support/fuzz_game_state.h"

namespace {

constexpr int kFrames = 12;
// The command target's budget per frame, as in fuzz/targets/commands.cpp.
constexpr std::int64_t kFrameMicroseconds = 5000;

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

// What follows the machine rather than the input: the download job's values (system values 43 to 48
// and 51, the failure report it may end with, system string 54: its rates and seconds are taken on the
// machine's clock), its files "got..." and the mark its temporary carries while the worker writes it
// (named with a number drawn at random), and how many sounds are held (an effect is let go once the
// mixer has played it). The reset puts all of it back, which the state check sees.
bool followsAThread(const std::string& line) {
    for (const char* prefix : {"value 43 ", "value 44 ", "value 45 ", "value 46 ", "value 47 ", "value 48 ",
                               "value 51 ", "string 54 ", "got", "Picture/got", "sounds held "})
        if (line.starts_with(prefix)) return true;
    const std::string_view name = std::string_view(line).substr(0, line.find(' '));
    return name.find(".own-") != std::string_view::npos;
}

// The runs of a child process as the target runs its inputs, with the check.
void prepareRuns() {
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

// Each input's end states, one a line (its line breaks as "\x01"), as a child process hands them on.
std::string packed(const std::vector<std::string>& ends) {
    std::string out;
    for (const std::string& end : ends) {
        std::string line = end;
        std::replace(line.begin(), line.end(), '\n', '\x01');
        out += line + "\n";
    }
    return out;
}

std::vector<std::string> unpacked(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        std::replace(line.begin(), line.end(), '\x01', '\n');
        out.push_back(line);
        at = end + 1;
    }
    return out;
}

// The children write what they found into a folder the parent made and removes at its end; a child
// (the test run again up to its death test) finds the folder's name in the environment.
class HandOverFolder {
  public:
    HandOverFolder() {
        if (const char* given = std::getenv("QUORVEL_REPLAY_HAND_OVER")) {
            path_ = given;
            return;
        }
        char pattern[] = "/tmp/quorvel-replay-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return;
        path_ = pattern;
        made_ = true;
        ::setenv("QUORVEL_REPLAY_HAND_OVER", pattern, 1);
    }
    ~HandOverFolder() {
        if (!made_) return;
        ::unsetenv("QUORVEL_REPLAY_HAND_OVER");
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    HandOverFolder(const HandOverFolder&) = delete;
    HandOverFolder& operator=(const HandOverFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    bool made_ = false;
};

// Two fresh processes run every input, one after another, the first in name order and the second in
// the reverse order; each input must end the same in both: whatever ran before it (a value one input
// leaves that the reset does not put back), and in whatever process (a clock, a thread's timing).
TEST(CommandFuzzReplay, EachKeptInputEndsTheSameAfterAnyOtherAndInAnotherProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<Input> inputs = keptInputs();
    ASSERT_GE(inputs.size(), 10u);
    const HandOverFolder handOver;
    ASSERT_FALSE(handOver.path().empty());
    // Plays the inputs in the order given and writes their ends, in name order, to the file.
    auto playAll = [&](bool reversed, const std::string& file) -> int {
        prepareRuns();
        std::vector<std::string> ends(inputs.size());
        for (std::size_t k = 0; k < inputs.size(); ++k) {
            const std::size_t i = reversed ? inputs.size() - 1 - k : k;
            ends[i] = play(inputs[i]);
            if (ends[i].starts_with("findings:")) {
                std::fprintf(stderr, "%s: %s", inputs[i].name.c_str(), ends[i].c_str());
                return 2;
            }
        }
        std::ofstream(file, std::ios::binary) << packed(ends);
        return 0;
    };
    const std::string first = handOver.path() + "/in-name-order", second = handOver.path() + "/reversed";
    EXPECT_EXIT(std::exit(playAll(false, first)), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(playAll(true, second)), ::testing::ExitedWithCode(0), "");
    auto read = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return unpacked(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    };
    const std::vector<std::string> inOrder = read(first), reversed = read(second);
    ASSERT_EQ(inOrder.size(), inputs.size());
    ASSERT_EQ(reversed.size(), inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string after = i > 0 ? inputs[i - 1].name : "nothing";
        const std::string afterReversed = i + 1 < inputs.size() ? inputs[i + 1].name : "nothing";
        EXPECT_TRUE(inOrder[i] == reversed[i])
            << inputs[i].name << " ends otherwise after " << after << " in one process and after " << afterReversed
            << " in another:\n"
            << differingLines(inOrder[i], reversed[i]);
    }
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
