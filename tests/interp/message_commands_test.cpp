// Messages and choices handed to their windows through the scene control, string branches and the
// debug text with its directives.
#include <SDL.h>

#include <optional>

#include "app/game_ini.h"
#include "interp/runner_fixture.h"
#include "platform/clipboard.h"

namespace {

using MessageTest = RunnerTest;

// What the message window does when the message closes; the choice window stores the chosen case.
void closeMessage() {
    messageCloseAtOnce() = 0;
    pendingMessageText().clear();
    if (messageWaitRunner()) messageWaitRunner()->waitingForMessage = false;
    messageWaitKind() = -1;
}
void closeChoice(int cursor) {
    pendingChoiceText().clear();
    choiceWaitRunner()->setBranchAt(choiceResultSlot(), cursor + 2);
    choiceWaitRunner()->waitingForMessage = false;
}

TEST_F(MessageTest, MessageIsHandedOverAndTheRunWaitsForIt) {
    messageCloseAtOnce() = 1;
    g_variableStore.setNumber(kVarIdSystemValues + 10, 7);  // message display wait
    EventListBuilder b;
    b.add(101, {}, {"Hello"});
    b.add(101, {}, {""});
    varOp(b, 2000000, 1, 0, opWord(0, 0));
    EventRunner runner;
    runner.beginOwnRun(closed(b), -1, -1);
    frame(runner);
    EXPECT_EQ(pendingMessageText(), "Hello");
    EXPECT_EQ(lastMessageText(), "Hello");
    EXPECT_EQ(messageWaitKind(), 1);
    EXPECT_EQ(messageWaitRunner(), &runner);
    EXPECT_TRUE(runner.waitingForMessage);
    // A close request given before the message does not reach it: the message clears it.
    EXPECT_EQ(messageCloseAtOnce(), 0);
    EXPECT_EQ(messageOpenDelay(), 7);
    frame(runner);
    EXPECT_EQ(pendingMessageText(), "Hello");  // still waiting
    g_variableStore.setNumber(kVarIdSystemValues + 10, 3);
    EXPECT_EQ(messageOpenDelay(), 7);  // latched when the message was given
    closeMessage();
    frame(runner);
    EXPECT_EQ(pendingMessageText(), " ");  // an empty message still opens the window
    EXPECT_EQ(messageOpenDelay(), 3);
    EXPECT_EQ(var(0), 0);
    closeMessage();
    frame(runner);
    EXPECT_EQ(var(0), 1);
}

// The message form: a leading "@" line sets system value 0, and system strings 26 and 27 are put
// around the text before its codes are expanded.
TEST_F(MessageTest, MessageTextIsExpandedInTheMessageForm) {
    setVar(1, 9);
    g_variableStore.setString(kVarIdSystemStrings + 26, "[\\v[1]");
    g_variableStore.setString(kVarIdSystemStrings + 27, "]");
    EventListBuilder b;
    b.add(101, {}, {"@4\nA\\v[1]\\c[2]"});
    EventRunner runner;
    runner.beginOwnRun(closed(b), -1, -1);
    frame(runner);
    EXPECT_EQ(pendingMessageText(), "[9A9" + std::string("\x01\x06\x02\x0E\x0E\x10\x01", 7) + "]");
    EXPECT_EQ(g_variableStore.getNumber(kVarIdSystemValues), 4);
    closeMessage();
    g_variableStore.setString(kVarIdSystemStrings + 26, "");
    g_variableStore.setString(kVarIdSystemStrings + 27, "");
}

TEST_F(MessageTest, MessageWaitsWhileAnotherIsPending) {
    pendingMessageText() = "earlier";
    EventRunner runner;
    runner.beginOwnRun(closed(EventListBuilder().add(101, {}, {"later"})), -1, -1);
    frame(runner);
    frame(runner);
    EXPECT_EQ(pendingMessageText(), "earlier");
    EXPECT_FALSE(runner.waitingForMessage);
    pendingMessageText().clear();
    frame(runner);
    EXPECT_EQ(pendingMessageText(), "later");
}

// A choice of three (cancel case 4) with bodies that write their case into variable 0.
EventListBuilder& addChoice(EventListBuilder& b, std::initializer_list<std::string> texts) {
    b.add(102, {3 | (4 << 4) | (1 << 8)}, texts);
    for (int c = 2; c <= 4; ++c) {
        b.add(402, {c}).in();
        varOp(b, 2000000, c, 0, opWord(0, 0)).out();
    }
    b.add(499);
    return b;
}

TEST_F(MessageTest, ChoiceFollowingAMessageIsShownWithItAndSelectsItsCase) {
    EventListBuilder b;
    b.add(101, {}, {"Which?"});
    addChoice(b, {"A", "B", "C"});
    EventRunner runner;
    runner.beginOwnRun(closed(b), -1, -1);
    frame(runner);
    EXPECT_EQ(pendingMessageText(), "Which?");
    EXPECT_EQ(pendingChoiceText(), "A\nB\nC\n");
    EXPECT_EQ(messageWithChoice(), 1);
    EXPECT_EQ(choiceCount(), 3);
    EXPECT_EQ(choiceCancelCase(), 2);
    EXPECT_EQ(choiceOptions(), 1);
    EXPECT_EQ(choiceTexts()[1], "B");
    EXPECT_EQ(choiceResultSlot(), 0);
    EXPECT_EQ(choiceWaitRunner(), &runner);
    closeMessage();
    closeChoice(1);
    frame(runner);
    EXPECT_EQ(var(0), 3);
    EXPECT_TRUE(runner.isIdle());
}

TEST_F(MessageTest, ChoiceOfEmptyTextsTakesTheCancelCaseAtOnce) {
    EventListBuilder b;
    b.add(101, {}, {"Alone"});
    addChoice(b, {"", ""});
    EventRunner runner;
    runner.beginOwnRun(closed(b), -1, -1);
    frame(runner);
    EXPECT_EQ(messageWithChoice(), 0);  // the message is shown alone
    EXPECT_TRUE(pendingChoiceText().empty());
    EXPECT_EQ(choiceCloseAtOnce(), 1);
    closeMessage();
    frame(runner);
    EXPECT_EQ(var(0), 4);

    setVar(0, 0);
    EventListBuilder lone;
    addChoice(lone, {""});
    runner.beginOwnRun(closed(lone), -1, -1);
    frame(runner);
    EXPECT_EQ(var(0), 4);
    EXPECT_TRUE(runner.isIdle());
}

// The windows' waiting runners follow a runner that moves and forget one that goes away.
TEST_F(MessageTest, WaitingRunnerIsFollowedWhenMovedAndForgottenWhenGone) {
    EventListBuilder b;
    b.add(101, {}, {"Pick"});
    addChoice(b, {"A", "B", "C"});
    std::optional<EventRunner> moved;
    {
        EventRunner runner;
        runner.beginOwnRun(closed(b), -1, -1);
        frame(runner);
        ASSERT_EQ(messageWaitRunner(), &runner);
        ASSERT_EQ(choiceWaitRunner(), &runner);
        moved.emplace(std::move(runner));
    }
    EXPECT_EQ(messageWaitRunner(), &*moved);
    EXPECT_EQ(choiceWaitRunner(), &*moved);
    closeMessage();
    closeChoice(2);
    frame(*moved);
    EXPECT_EQ(var(0), 4);
    moved.reset();
    EXPECT_EQ(messageWaitRunner(), nullptr);
    EXPECT_EQ(choiceWaitRunner(), nullptr);
}

// The Game.ini options "MainText_to_ClipBoard" and "ClipBoard_Use" together send each message to the
// clipboard (headless, SDL keeps it inside the process once video has started).
TEST_F(MessageTest, MessageGoesToTheClipboardWhenBothOptionsAreOn) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    const int savedMainText = g_mainTextToClipboard;
    const int savedUse = g_clipboardUse;
    platform::setClipboardText("before");
    struct Case {
        int mainText, use;
        const char* expected;
    };
    const Case cases[] = {{1, 0, "before"}, {0, 1, "before"}, {1, 1, "Shown text"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "MainText " << c.mainText << " Use " << c.use);
        g_mainTextToClipboard = c.mainText;
        g_clipboardUse = c.use;
        pendingMessageText().clear();
        EventRunner runner;
        runner.beginOwnRun(closed(EventListBuilder().add(101, {}, {"Shown text"})), -1, -1);
        frame(runner);
        EXPECT_EQ(platform::clipboardText(), c.expected);
    }
    g_mainTextToClipboard = savedMainText;
    g_clipboardUse = savedUse;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(MessageTest, StringBranchOperators) {
    g_variableStore.setString(3000000, "hello world");
    g_variableStore.setString(3000001, "");
    g_variableStore.setString(3000002, "world");
    struct Case {
        int32_t variable;
        unsigned op;
        std::string right;
        bool holds;
    };
    const Case cases[] = {
        {3000000, 0, "hello world", true}, {3000000, 0, "hello", false}, {3000000, 1, "x", true},
        {3000000, 2, "world", true},       {3000000, 3, "hello", true},  {3000000, 3, "world", false},
        {3000000, 2, "", false},           {3000000, 3, "", false},      {3000001, 0, "", true},
        {3000000, 4, "hello world", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " right '" << c.right << "'");
        EventListBuilder b;
        b.add(112, {1, static_cast<int32_t>((c.op << 28) | static_cast<unsigned>(c.variable))}, {c.right});
        EventRunner runner;
        runner.beginOwnRun(closed(b), -1, -1);
        frame(runner);
        EXPECT_EQ(runner.branchState[0], c.holds ? 1 : 0);
    }
    // The right side from a string variable; the second condition holds.
    EventListBuilder b;
    b.add(112,
          {2, 3000000 | (1 << 24), static_cast<int32_t>((2u << 28) | (1 << 24) | 3000000), 3000001, 3000002});
    EventRunner runner;
    runner.beginOwnRun(closed(b), -1, -1);
    frame(runner);
    EXPECT_EQ(runner.branchState[0], 2);
}

TEST_F(MessageTest, DebugTextDirectivesAndLog) {
    EventListBuilder b;
    b.add(106, {}, {"plain line"});
    b.add(106, {}, {"ValWatch:ON=2000005"});
    varOp(b, 2000005, 3, 0, opWord(0, 0));
    b.add(106, {}, {"ValWatch:2000005"});  // a bare number switches off
    b.add(106, {}, {"PictureWatch:ON=abc"});
    b.add(106, {}, {"ValWatch:ON=1100001"});  // no map event: reported
    EventRunner runner;
    runner.beginOwnRun(closed(b), -1, -1);
    frame(runner);
    EXPECT_TRUE(g_debugLogText.empty());  // without the debug window nothing is written
    EXPECT_TRUE(g_valWatchSet.empty());
    EXPECT_EQ(g_pictureWatchSet.count(0), 1u);
    EXPECT_EQ(reports().size(), 1u);

    g_debugWindowOpen = 1;
    EventListBuilder logged;
    logged.add(106, {}, {"ValWatch:ON=1600002"});
    varOp(logged, 1600002, 8, 0, opWord(0, 0));
    logged.add(106, {}, {"a\nb"});
    logged.add(107);
    logged.add(106, {}, {"after clear"});
    runner.beginOwnRun(closed(logged), -1, 1);
    frame(runner);
    EXPECT_EQ(g_valWatchSet.count(15000102), 1u);
    EXPECT_EQ(g_debugLogText.text().rfind("after clear -->[", 0), 0u) << g_debugLogText.text();
    EXPECT_EQ(g_debugLogChanged, 1);
}

// A debug text of four megabytes in many short lines (a string variable holding a watched path again
// and again) goes into the log whole, each line end written as CR LF, in one pass; the command that
// clears the log gives its memory back.
TEST_F(MessageTest, AFourMegabyteDebugTextIsLoggedInOnePass) {
    g_debugWindowOpen = 1;
    std::string text, logged;
    for (int line = 0; line < 400000; ++line) text += "C:/x\n", logged += "C:/x\r\n";
    g_variableStore.setString(kVarIdStrings, text);
    EventRunner runner;
    runToEnd(runner, EventListBuilder().add(106, {}, {"\\s[0]"}));
    const std::string log = g_debugLogText.text();
    ASSERT_GT(log.size(), logged.size());
    EXPECT_TRUE(log.compare(0, logged.size(), logged) == 0);
    EXPECT_EQ(log.find("\r\n", logged.size()), log.size() - 2);
    EXPECT_EQ(log.find(" -->[", logged.size()), logged.size());

    runToEnd(runner, EventListBuilder().add(107));
    EXPECT_TRUE(g_debugLogText.empty());
    EXPECT_LT(g_debugLogText.reservedBytes(), size_t{4096});
}

TEST_F(MessageTest, ValueWatchTracesWrites) {
    g_debugWindowOpen = 1;
    g_valWatchSet.insert(2000007);
    EventRunner runner;
    runToEnd(runner, EventListBuilder().add(121, {2000007, 12, 0, opWord(0, 0)}));
    EXPECT_NE(g_debugLogText.text().find("2000007 = 12"), std::string::npos) << g_debugLogText.text();
    EXPECT_NE(g_debugLogText.text().find("\r\n"), std::string::npos);
}

}  // namespace
