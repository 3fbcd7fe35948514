// The dispatch loop's fast paths give what the general paths give: the plain variable operation's
// short form against the full command, and a compiled stretch cut by the frame's command limit.
#include <gtest/gtest.h>

#include <climits>

#include "interp/runner_fixture.h"
#include "runner/common_event_compiler.h"
#include "runner/fast_opcodes.h"

namespace {

using FastPathTest = RunnerTest;

struct StoreSnapshot {
    std::vector<int32_t> normal;
    std::vector<int32_t> spare;
    int32_t mapOverride;
    size_t reports;
    bool operator==(const StoreSnapshot&) const = default;
};

StoreSnapshot snapshot() {
    return {g_variableStore.variableSets[0], g_variableStore.variableSets[1], g_variableStore.mapOverride,
            RunnerTest::reports().size()};
}

// Normal variables 0-9 and spare set 1's variables 0-2 filled with values that make every operator
// meet a limit somewhere; the map choice set as a runner leaves it before an access.
void fillStore() {
    const int32_t values[10] = {7, -3, 2000000000, INT_MIN, 0, 1500000, -1, 12, 100000, 3};
    g_variableStore.variableSets[0].assign(1000, 0);
    for (int k = 0; k < 10; ++k) g_variableStore.variableSets[0][static_cast<size_t>(k)] = values[k];
    g_variableStore.variableSets[1].assign(3, 5);
    g_variableStore.mapOverride = 4;
}

TEST_F(FastPathTest, PlainVariableOperationMatchesTheFullCommand) {
    struct Case {
        int32_t target, a, b, flags;
    };
    // Targets and operands among normal and spare variables, literals (by flag and by value), cells the
    // store does not hold (spare variable 2100005, normal variable 2000999 + 1) and the six-digit limit.
    const Case cases[] = {
        {2000000, 2000001, 2000002, 0},    {2000003, 2000002, 2000003, 0},  {2100001, 2000005, 2000009, 0},
        {2000004, 3, 2000000, 0},          {2000004, 3, 5, 0x4 | 0x8},      {2000006, 2000005, 2000008, 0x1},
        {2100005, 2000001, 2000001, 0},    {2000007, 2100005, 2001000, 0},  {2000008, -5, 2000003, 0x8},
        {2000009, 2000002, 0, 0x4 | 0x1},  {2001000, 2000001, 2000002, 0},
    };
    for (const Case& c : cases) {
        for (int assign : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}) {
            for (int calc : {0, 1, 2, 3, 4, 5, 9}) {
                SCOPED_TRACE(testing::Message() << "target " << c.target << " a " << c.a << " b " << c.b
                                                << " flags " << c.flags << " assign " << assign << " calc "
                                                << calc);
                EventListBuilder b;
                varOp(b, c.target, c.a, c.b, opWord(assign, calc, c.flags));
                const EventCommand command = b.build()[0];
                EventRunner runner;
                runner.beginOwnRun({command, endOfListCommand()}, -1, -1);
                runner.currentCommand = &command;

                reports().clear();
                fillStore();
                ASSERT_TRUE(runPlainVariableOperation(runner, command));
                const StoreSnapshot fast = snapshot();

                reports().clear();
                fillStore();
                runner.cmdVariableOperation();
                EXPECT_EQ(fast, snapshot());
            }
        }
    }
}

TEST_F(FastPathTest, PlainVariableOperationLeavesOtherFormsToTheFullCommand) {
    struct Case {
        int32_t target, a, b, word;
    };
    const Case cases[] = {
        {2000000, 2000001, 0, opWord(1, 0, 0x10000)},  // range
        {2000000, 2000001, 0, opWord(1, 0, 0x2)},      // real
        {2000000, 2000001, 0, opWord(1, 0, 0x10)},     // indirect target
        {2000000, 2000001, 0, opWord(1, 0, 0x20)},     // indirect operand
        {3000000, 2000001, 0, opWord(0, 0)},           // string target
        {2000000, 3000001, 0, opWord(0, 0)},           // string operand
        {2000000, 1600001, 0, opWord(0, 0)},           // relative operand
        {1100000000, 0, 0, opWord(0, 0)},              // variable database form
        {15000000, 2000001, 0, opWord(0, 0)},          // common self target
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << c.target << " a " << c.a << " word " << c.word);
        EventListBuilder b;
        varOp(b, c.target, c.a, c.b, c.word);
        const EventCommand command = b.build()[0];
        EventRunner runner;
        fillStore();
        const StoreSnapshot before = snapshot();
        EXPECT_FALSE(runPlainVariableOperation(runner, command));
        EXPECT_EQ(before, snapshot());
    }
    // While watched values are logged every form goes the long way, which writes the log.
    g_debugWindowOpen = 1;
    g_valWatchSet.insert(2000000);
    EventListBuilder b;
    varOp(b, 2000000, 1, 0, opWord(0, 0, 0x4));
    EventRunner runner;
    EXPECT_FALSE(runPlainVariableOperation(runner, b.build()[0]));
    runToEnd(runner, b);
    EXPECT_EQ(var(0), 1);
    EXPECT_NE(g_debugLogText.text().find("2000000"), std::string::npos);
}

// A counted loop with a branch and its else, a next pass, a comment run and an endless loop left by a
// break: every fast code the stretch runs.
EventListBuilder stretchList() {
    EventListBuilder b;
    b.add(179, {4}).in();
    varOp(b, 2000001, 2000001, 3, opWord(1, 0));
    varOp(b, 2000002, 2000001, 2000001, opWord(0, 2));
    b.add(111, {1, 2000001, 9, 0x10 | 2}).add(401, {1}).in().add(176).out().add(420, {0}).in();
    varOp(b, 2000006, 1, 0, opWord(1, 0)).out().add(499);
    b.add(103).add(103);
    varOp(b, 2000003, 2000002, 2000001, opWord(2, 1)).out();
    b.add(498);
    b.add(170).in();
    varOp(b, 2000004, 1, 0, opWord(1, 0));
    b.add(111, {1, 2000004, 3, 0x10 | 1}).add(401, {1}).in().add(171).out().add(499).out();
    b.add(498);
    varOp(b, 2000005, 2000004, 2000001, opWord(0, 0));
    return b;
}

TEST_F(FastPathTest, ARunOfCommandsCutByTheFrameLimitEqualsSingleSteps) {
    struct Outcome {
        int32_t commandIndex;
        int line;
        std::vector<int32_t> values;
        bool idle;
        bool operator==(const Outcome&) const = default;
    };
    auto outcome = [](const EventRunner& runner) {
        Outcome out{runner.commandIndex, g_currentCommandLine, {}, runner.isIdle()};
        for (int k = 1; k <= 6; ++k) out.values.push_back(var(k));
        return out;
    };
    bool compile = true;
    auto start = [&compile](EventRunner& runner) {
        setCommonEvents(1);
        g_commonEvents[0].commands = closed(stretchList());
        if (compile) compileCommonEvents();
        runner.beginCommonEventRun(0, -1);
    };
    // Compiled lists run their fast codes back to back, lists as loaded their plain operations.
    for (int budget = 1; budget <= 160; ++budget) {
        compile = budget <= 80;
        SCOPED_TRACE(budget);
        // One call with `budget` commands left before the frame's limit ...
        EventRunner whole;
        start(whole);
        g_commandsThisFrame = kCommandsPerFrameLimit - budget;
        whole.executeCommands();
        const Outcome cut = outcome(whole);
        if (!cut.idle) {
            EXPECT_EQ(g_commandsThisFrame, kCommandsPerFrameLimit);
        }
        // ... stops where `budget` calls of one command each stop.
        EventRunner stepped;
        start(stepped);
        for (int k = 0; k < budget && !stepped.isIdle(); ++k) {
            // The runner's update moves past the command the previous call stopped on.
            if (k > 0) ++stepped.commandIndex;
            g_commandsThisFrame = kCommandsPerFrameLimit - 1;
            stepped.executeCommands();
        }
        EXPECT_EQ(cut, outcome(stepped));
    }
    // The loops run to the end: 4 passes of the counted loop, 3 of the endless one.
    compile = true;
    EventRunner runner;
    start(runner);
    g_commandsThisFrame = 0;
    runner.executeCommands();
    EXPECT_TRUE(runner.isIdle());
    EXPECT_EQ(var(4), 3);
    EXPECT_GT(var(6), 0);  // the else case ran too
}

}  // namespace
