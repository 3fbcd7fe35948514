// Calls of common events and map events: arguments, return values, relative numbers, the nesting cap,
// calls by name and ".common" inserts; and move routes handed to the map.
#include <cstdlib>
#include <filesystem>

#include "data/data_message.h"
#include "data/game_settings.h"
#include "interp/runner_fixture.h"
#include "support/data_writers/common_event_writer.h"
#include "support/temp_folder_test.h"

namespace {

using CallTest = RunnerTest;

// A common event of one command: variable id := operand.
CommonEvent assigningEvent(const std::string& name, int32_t id, int32_t operand) {
    CommonEvent event;
    event.name = name;
    EventListBuilder body;
    varOp(body, id, operand, 0, opWord(0, 0));
    event.commands = RunnerTest::closed(body);
    return event;
}

// Common event c returns self variable 2 = arg0 + arg1, and copies its first string argument into
// string variable 0.
void defineAdder(int c) {
    EventListBuilder b;
    b.add(121, {1600002, 1600000, 1600001, opWord(0, 0)});
    b.add(121, {3000000, 1600005, 0, opWord(0, 0)});
    g_commonEvents[static_cast<size_t>(c)].commands = RunnerTest::closed(b);
    g_commonEvents[static_cast<size_t>(c)].returnValueSlot = 2;
}

TEST_F(CallTest, CommonEventCallPassesArgumentsAndReturnsAValue) {
    defineAdder(1);
    setVar(5, 30);
    g_variableStore.setString(3000001, "from var");
    EventListBuilder b;
    // n = 2, s = 2 (the first from text 1, expanded; the second from string variable 1), returns.
    b.add(210, {500001, 2 | (2 << 4) | (1 << 12) | (1 << 24), 2000005, 12, 0, 3000001, 2000009},
          {"", "text one"});
    varOp(b, 2000010, 2000009, 0, opWord(0, 0));  // the caller goes on in the same frame
    EventRunner runner;
    runner.beginOwnRun(closed(b), -1, -1);
    frame(runner);
    EXPECT_TRUE(runner.isIdle());
    EXPECT_EQ(var(9), 42);
    EXPECT_EQ(var(10), 42);
    EXPECT_EQ(g_variableStore.getNumber(15000100), 30);
    EXPECT_EQ(g_variableStore.getString(15000105), "text one");
    EXPECT_EQ(g_variableStore.getString(15000106), "from var");
    EXPECT_EQ(g_variableStore.getString(3000000), "text one");
}

TEST_F(CallTest, ReturnValuesIntoRelativeAndStringTargets) {
    defineAdder(1);
    g_commonEvents[2].returnValueSlot = 7;  // a string slot
    g_commonEvents[2].commands = {endOfListCommand()};
    g_variableStore.setString(15000207, "back");
    EventListBuilder b;
    b.add(210, {500001, 2 | (1 << 24), 4, 5, 1600003});  // into the caller's own self variable 3
    b.add(210, {500002, 1 << 24, 3000004});
    b.add(210, {500001, 2 | (1 << 24), 1, 1, 1100000});  // no map event: reported, still called
    EventRunner runner;
    runner.beginOwnRun(closed(b), -1, 3);
    frame(runner);
    EXPECT_EQ(g_variableStore.getNumber(15000303), 9);
    EXPECT_EQ(g_variableStore.getString(3000004), "back");
    EXPECT_EQ(reports().size(), 1u);
    EXPECT_EQ(g_variableStore.getNumber(15000102), 2);  // the call took place
    // A callee without a return slot records nothing.
    g_commonEvents[1].returnValueSlot = -1;
    runner.beginOwnRun(closed(EventListBuilder().add(210, {500001, 1 << 24, 2000011})), -1, -1);
    runner.commandIndex = 0;
    frame(runner);
    EXPECT_EQ(var(11), 0);
}

TEST_F(CallTest, RelativeCommonEventNumbersAreClamped) {
    for (int c = 0; c < 4; ++c) {
        EventListBuilder b;
        varOp(b, 2000020, c + 1, 0, opWord(0, 0));
        g_commonEvents[static_cast<size_t>(c)].commands = closed(b);
    }
    struct Case {
        int32_t v, running, called;
    };
    for (const Case c : {Case{600100, 2, 2}, Case{600101, 2, 3}, Case{600099, 2, 1}, Case{600100, -1, 0},
                         Case{600900, 1, 3}, Case{500003, -1, 3}}) {
        SCOPED_TRACE(c.v);
        setVar(20, 0);
        EventRunner runner;
        runner.beginOwnRun(closed(EventListBuilder().add(210, {c.v, 0})), -1, c.running);
        frame(runner);
        EXPECT_EQ(var(20), c.called + 1);
    }
    g_isTestPlay = 1;
    EventRunner runner;
    runner.beginOwnRun(closed(EventListBuilder().add(210, {500009, 0})), -1, -1);
    frame(runner);
    EXPECT_EQ(reports().size(), 1u);
}

TEST_F(CallTest, RecursiveCallsStopAtTheNestingCap) {
    // Common event 0 counts and calls itself.
    EventListBuilder b;
    varOp(b, 2000000, 1, 0, opWord(1, 0));
    b.add(210, {500000, 0});
    g_commonEvents[0].commands = closed(b);
    EventRunner runner;
    runner.beginOwnRun(closed(EventListBuilder().add(210, {500000, 0})), -1, -1);
    frame(runner);
    EXPECT_TRUE(runner.isIdle());
    EXPECT_EQ(var(0), kMaxCallDepth + 1);
    EXPECT_EQ(reports().size(), 1u);
}

TEST_F(CallTest, MapEventCallsRunACopyOfThePageAndCannotNestWithoutBound) {
    RunnerMapSeam seam;
    seam.eventPageCount = [](int32_t id) { return id == 3 ? 2 : -1; };
    seam.eventPageCommands = [](int32_t, int32_t page, std::vector<EventCommand>* out) {
        EventListBuilder b;
        varOp(b, 2000000 + page, 1, 0, opWord(1, 0));
        b.add(210, {-1, page});  // calls itself
        *out = RunnerTest::closed(b);
        return true;
    };
    seam.eventCurrentCommands = [](int32_t, std::vector<EventCommand>* out) {
        out->clear();
        return true;
    };
    setRunnerMapSeam(seam);
    EventRunner runner;
    runner.beginOwnRun(closed(EventListBuilder().add(210, {3, 1}).add(210, {3, -1}).add(210, {4, 0})), -1,
                       -1);
    for (int i = 0; i < 3 && !runner.isIdle(); ++i) frame(runner);
    EXPECT_TRUE(runner.isIdle());
    EXPECT_EQ(var(1), kMaxCallDepth + 1);
    EXPECT_EQ(var(0), 0);
    EXPECT_EQ(reports().size(), 1u);  // the cap; the missing event 4 reports only in test play
}

TEST_F(CallTest, MapEventCallReadsThePageOperandAgainForTheCall) {
    // The page operand is map event 50's X offset, which reads as the next value of a list each time,
    // as a random operand would: the bound test sees the first read, the call and its report the next.
    static std::vector<int32_t> reads;
    static size_t nextRead = 0;
    CharacterPropertySeam characters = characterPropertySeam();
    characters.exists = [](CharacterSelector who) { return !who.isPartySlot && who.number == 50; };
    characters.readField = [](CharacterSelector, CharacterField) {
        return nextRead < reads.size() ? reads[nextRead++] : 0;
    };
    setCharacterPropertySeam(characters);
    RunnerMapSeam seam;
    seam.eventPageCount = [](int32_t id) { return id == 3 ? 2 : -1; };
    seam.eventPageCommands = [](int32_t, int32_t page, std::vector<EventCommand>* out) {
        EventListBuilder b;
        varOp(b, 2000000 + page, 1, 0, opWord(0, 0));
        *out = RunnerTest::closed(b);
        return true;
    };
    setRunnerMapSeam(seam);
    const int32_t pageOperand = 9100000 + 50 * 10 + 7;
    g_isTestPlay = 1;
    struct Case {
        std::vector<int32_t> reads;
        int32_t runsPage;  // -1: no call
        const char* report;
    };
    for (const Case& c : {Case{{1, 0}, 0, nullptr}, Case{{0, 1}, 1, nullptr}, Case{{5, 7}, -1, "ページ8"}}) {
        SCOPED_TRACE(c.reads[0]);
        reads = c.reads;
        nextRead = 0;
        setVar(0, 0);
        setVar(1, 0);
        reports().clear();
        EventRunner runner;
        runner.beginOwnRun(closed(EventListBuilder().add(210, {3, pageOperand})), -1, -1);
        frame(runner);
        EXPECT_TRUE(runner.isIdle());
        EXPECT_EQ(var(0), c.runsPage == 0 ? 1 : 0);
        EXPECT_EQ(var(1), c.runsPage == 1 ? 1 : 0);
        if (c.report) {
            EXPECT_TRUE(reported(c.report));
        } else {
            EXPECT_TRUE(reports().empty());
        }
    }
}

TEST_F(CallTest, CallByNameAndCommonInsert) {
    defineAdder(2);
    g_commonEventNameIndex["adder"] = 2;
    EventRunner runner;
    runner.isMain = true;
    runner.beginOwnRun(closed(EventListBuilder()
                                  .add(300, {0, 2 | (1 << 24), 20, 22, 2000001}, {"adder"})
                                  .add(300, {0, 0}, {"unknown"})),
                       -1, -1);
    frame(runner);
    EXPECT_EQ(var(1), 42);
    EXPECT_TRUE(reports().empty());

    // Insert a ".common" file: its event is appended, named, given self variables and called.
    char folderTemplate[] = "/tmp/quorvel_calltest_XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    ScopedGameFolder game(folderTemplate);
    const std::string path = "Data/extra.common";
    CommonEvent extra;
    extra.name = "extra";
    EventListBuilder body;
    varOp(body, 1600001, 77, 0, opWord(0, 0));
    varOp(body, 2000002, 1600001, 0, opWord(0, 0));
    extra.commands = closed(body);
    ASSERT_TRUE(writeCommonImportFile(std::string(folderTemplate) + "/" + path, {extra}));
    const std::vector<EventCommand> insert = closed(EventListBuilder().add(300, {0, 0}, {path}));
    runner.beginOwnRun(insert, -1, -1);
    frame(runner);
    ASSERT_EQ(g_commonEvents.size(), 5u);
    EXPECT_EQ(var(2), 77);
    EXPECT_EQ(g_commonEventNameIndex["extra"], 4);
    EXPECT_EQ(g_callByNameCache[path], 4);
    EXPECT_EQ(g_variableStore.commonSelfNumbers.size(), 5u);
    // A second insert of the same file reuses it; outside the main runner it is refused.
    runner.beginOwnRun(insert, -1, -1);
    frame(runner);
    EXPECT_EQ(g_commonEvents.size(), 5u);
    EventRunner parallel;
    parallel.beginOwnRun(insert, -1, -1);
    frame(parallel);
    EXPECT_EQ(reports().size(), 1u);
    std::filesystem::remove_all(folderTemplate);
}

TEST_F(CallTest, DamagedCommonInsertLeavesTheListAsItWas) {
    static int messages = 0;
    messages = 0;
    const DataMessageSink previousSink =
        setDataMessageSink([](const std::string&, const std::string&) { ++messages; });
    char folderTemplate[] = "/tmp/quorvel_calltest_XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    ScopedGameFolder game(folderTemplate);
    const std::string folder = folderTemplate;
    // Two events whose file is cut short inside the second.
    CommonEvent broken;
    broken.name = "broken";
    broken.commands = {endOfListCommand()};
    ASSERT_TRUE(writeCommonImportFile(folder + "/broken.common", {broken, broken}));
    std::filesystem::resize_file(folder + "/broken.common",
                                 std::filesystem::file_size(folder + "/broken.common") - 6);
    // Then an event that keeps its first argument.
    ASSERT_TRUE(
        writeCommonImportFile(folder + "/keeper.common", {assigningEvent("keeper", 2000002, 1600000)}));

    EventRunner runner;
    runner.isMain = true;
    runner.beginOwnRun(
        closed(
            EventListBuilder().add(300, {0, 0}, {"broken.common"}).add(300, {0, 1, 55}, {"keeper.common"})),
        -1, -1);
    frame(runner);
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(g_callByNameCache.count("broken.common"), 0u);
    ASSERT_EQ(g_commonEvents.size(), 5u);
    EXPECT_EQ(g_commonEventNameIndex["keeper"], 4);
    EXPECT_EQ(g_variableStore.getNumber(15000400), 55);
    EXPECT_EQ(var(2), 55);
    setDataMessageSink(previousSink);
    std::filesystem::remove_all(folderTemplate);
}

TEST_F(CallTest, CommonEventRunSurvivesTheCommonEventListMoving) {
    // Common event 0 inserts a file while running; its own list moves with g_commonEvents.
    char folderTemplate[] = "/tmp/quorvel_calltest_XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    ScopedGameFolder game(folderTemplate);
    const std::string path = "more.common";
    std::vector<CommonEvent> more(40);
    for (CommonEvent& e : more) e.commands = {endOfListCommand()};
    ASSERT_TRUE(writeCommonImportFile(std::string(folderTemplate) + "/" + path, more));
    EventListBuilder b;
    b.add(300, {0, 0}, {path});
    varOp(b, 2000003, 5, 0, opWord(0, 0));
    g_commonEvents[0].commands = closed(b);
    g_commonEvents.shrink_to_fit();
    EventRunner runner;
    runner.isMain = true;
    runner.beginOwnRun(closed(EventListBuilder().add(210, {500000, 0})), -1, -1);
    frame(runner);
    EXPECT_EQ(g_commonEvents.size(), 44u);
    EXPECT_EQ(var(3), 5);
    std::filesystem::remove_all(folderTemplate);
}

TEST_F(CallTest, CommonInsertReadsOnlyInsideTheGameFolder) {
    // A ".common" file outside the game folder, named by a parent step, by its absolute path and through
    // a link shipped in the game folder: none is imported, each refusal is reported.
    char folderTemplate[] = "/tmp/quorvel_calltest_XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::string root = folderTemplate;
    std::filesystem::create_directories(root + "/game/Data");
    ASSERT_TRUE(writeCommonImportFile(root + "/evil.common", {assigningEvent("evil", 2000009, 666)}));
    std::filesystem::create_directory_symlink("../..", root + "/game/Data/up");
    ScopedGameFolder game(root + "/game");
    const std::string names[] = {"../evil.common", "Data/../../evil.common", root + "/evil.common"};
    for (const std::string& name : names) {
        reports().clear();
        EventRunner runner;
        runner.isMain = true;
        runner.beginOwnRun(closed(EventListBuilder().add(300, {0, 0}, {name})), -1, -1);
        frame(runner);
        EXPECT_EQ(reports().size(), 1u) << name;
        EXPECT_TRUE(reported(root + "/evil.common") || reported(name)) << name;
    }
    // Through the link the path test passes; the file counts as missing (no report, nothing imported).
    EventRunner runner;
    runner.isMain = true;
    runner.beginOwnRun(closed(EventListBuilder().add(300, {0, 0}, {"Data/up/evil.common"})), -1, -1);
    frame(runner);
    EXPECT_EQ(g_commonEvents.size(), 4u);
    EXPECT_EQ(g_commonEventNameIndex.count("evil"), 0u);
    EXPECT_EQ(var(9), 0);
    std::filesystem::remove_all(root);
}

TEST_F(CallTest, MoveRouteResolvesOperandsAndWaitsForTheCharacter) {
    static MoveRoute given;
    static bool routeActive = true;
    CharacterPropertySeam characters = characterPropertySeam();
    characters.exists = [](CharacterSelector who) { return !who.isPartySlot && who.number == 8; };
    setCharacterPropertySeam(characters);
    RunnerMapSeam seam;
    seam.applyMoveRoute = [](CharacterSelector, const MoveRoute& route, bool) { given = route; };
    seam.forcedRouteActive = [](CharacterSelector) { return routeActive; };
    setRunnerMapSeam(seam);
    const GameSettings savedSettings = g_gameSettings;
    if (g_gameSettings.settingWords.size() < 16) g_gameSettings.settingWords.resize(16);
    g_gameSettings.settingWords[15] = 300;
    setVar(10, 2000011);
    setVar(11, 99);
    MoveRoute route = makeMoveRoute({{28, {2000010, 2000010}, ""}, {3, {2000010}, ""}}, 2 | 4);
    EventListBuilder b;
    b.add(201, {8}).route(route);
    varOp(b, 2000000, 1, 0, opWord(0, 0));
    b.add(201, {9}).route(route);  // no such character: nothing
    EventRunner runner;
    runner.beginOwnRun(closed(b), -1, -1);
    frame(runner);
    EXPECT_EQ(var(0), 0);  // held until the character's route ends
    ASSERT_EQ(given.commands.size(), 2u);
    EXPECT_EQ(given.commands[0].args[0], 2000010);  // kept
    EXPECT_EQ(given.commands[0].args[1], 99);       // read twice
    EXPECT_EQ(given.commands[1].args[0], 2000011);  // read once
    routeActive = false;
    frame(runner);
    EXPECT_EQ(var(0), 1);
    EXPECT_TRUE(runner.isIdle());
    g_gameSettings = savedSettings;
}

}  // namespace
