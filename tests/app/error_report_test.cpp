#include "app/error_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/error_log.h"
#include "app/error_report_links.h"
#include "platform/events.h"
#include "platform/files/files.h"
#include "platform/graphics/graphics.h"
#include "platform/window.h"
#include "runner/event_runner.h"
#include "save/save_manager.h"
#include "state/runner_globals.h"
#include "state/scene_control.h"
#include "support/named_pipe_trap.h"
#include "support/other_appender.h"
#include "support/outside_folder.h"
#include "support/report_test_support.h"
#include "support/screen_globals.h"
#include "support/small_disk.h"
#include "support/temp_folder_test.h"
#include "uitext/ui_text.h"

namespace {

class ErrorReportTest : public ::testing::Test {
  protected:
    TempGameFolder folder;
    ReportCapture capture;
};

size_t occurrencesOf(const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++count;
    return count;
}

int s_saveFlushes = 0;
void countSaveFlush() {
    ++s_saveFlushes;
}

TEST_F(ErrorReportTest, LogsFourLinesWithTheGameFolderRemoved) {
    EXPECT_EQ(errorReportLinks().writePendingSaves, &writePendingSaveSlots);
    errorReportLinks().writePendingSaves = countSaveFlush;
    s_saveFlushes = 0;
    const std::string game = platform::gameFolder();
    showErrorReport(false, "X " + game + "Data/a.png", "X " + game + "Data/a.png", game + "Data/b.png");
    EXPECT_EQ(s_saveFlushes, 0);
    showErrorReport(true, "second", "", "");
    EXPECT_EQ(s_saveFlushes, 1);
    // A part that ends in a line feed, as several messages do, keeps CR LF line ends in the file.
    showErrorReport(false, "third", "missing\n", "a\r\nb");
    const std::string expected = "X Data/a.png\r\nX " + game + "Data/a.png\r\nData/b.png\r\n" +
                                 "--------------------\r\n" + "second\r\n\r\n\r\n--------------------\r\n" +
                                 "third\r\nmissing\r\n\r\na\r\nb\r\n--------------------\r\n";
    EXPECT_EQ(folder.readFile("Game_ErrorLog.txt"), expected);
    EXPECT_EQ(g_lastErrorText, "third\nmissing\n\na\r\nb");
    EXPECT_EQ(ReportCapture::reports().size(), 3u);
}

TEST_F(ErrorReportTest, NothingWhileResetPendingOrSceneNotRunning) {
    errorReportLinks().writePendingSaves = countSaveFlush;
    s_saveFlushes = 0;
    *errorReportLinks().resetRequested = true;
    showErrorReport(true, "a", "b", "c");
    *errorReportLinks().resetRequested = false;
    g_sceneControl.g_sceneState = 0;
    showErrorReport(true, "a", "b", "c");
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "Game_ErrorLog.txt"));
    EXPECT_TRUE(ReportCapture::reports().empty());
    EXPECT_EQ(s_saveFlushes, 0);
}

TEST_F(ErrorReportTest, DebugLogGetsThePartsAndTheLocationLine) {
    int mapEvent = 3, commonEvent = 12, line = 7;
    errorReportLinks().currentMapEventId = &mapEvent;
    errorReportLinks().currentCommonEventId = &commonEvent;
    errorReportLinks().currentCommandLine = &line;
    errorReportLinks().debugLogText->clear();
    showErrorReport(false, "one", "two", "three");
    const std::string log = errorReportLinks().debugLogText->text();
    EXPECT_EQ(log.substr(0, 22), "one\r\ntwo\r\nthree\r\n -->[");
    EXPECT_NE(log.find("MapEv3/"), std::string::npos);
    EXPECT_NE(log.find("12"), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
}

// A report identical to the one just logged, from the same command, is counted instead of written
// (in the file and the debug log alike); the count follows it when a different report comes or the
// game ends. Each one is still shown and confirmed.
TEST_F(ErrorReportTest, RepeatedReportsAreLoggedOnceWithTheirCount) {
    const int previousLanguage = g_uiLanguage;
    g_uiLanguage = 0;
    int mapEvent = -1, commonEvent = 4, line = 7;
    errorReportLinks().currentMapEventId = &mapEvent;
    errorReportLinks().currentCommonEventId = &commonEvent;
    errorReportLinks().currentCommandLine = &line;
    errorReportLinks().debugLogText->clear();
    for (int pass = 0; pass < 3; ++pass) showErrorReport(false, "a", "b", "c");
    EXPECT_EQ(folder.readFile("Game_ErrorLog.txt"), "a\r\nb\r\nc\r\n--------------------\r\n");
    line = 8;  // the same texts from another command
    showErrorReport(false, "a", "b", "c");
    showErrorReport(false, "d", "", "");
    showErrorReport(false, "d", "", "");
    flushRepeatedErrorReport();  // the game ends
    flushRepeatedErrorReport();  // nothing is held any more
    const std::string block = "a\r\nb\r\nc\r\n--------------------\r\n";
    EXPECT_EQ(folder.readFile("Game_ErrorLog.txt"),
              block + "（同じエラーがさらに 2 回発生しました）\r\n--------------------\r\n" + block +
                  "d\r\n\r\n\r\n--------------------\r\n" +
                  "（同じエラーがさらに 1 回発生しました）\r\n--------------------\r\n");
    EXPECT_EQ(ReportCapture::reports().size(), 6u);
    const std::string debugLog = errorReportLinks().debugLogText->text();
    EXPECT_EQ(occurrencesOf(debugLog, "a\r\nb\r\nc\r\n"), 2u) << debugLog;
    EXPECT_EQ(occurrencesOf(debugLog, "d\r\n"), 1u) << debugLog;
    g_uiLanguage = previousLanguage;
}

TEST_F(ErrorReportTest, AFailedLogOpenKeepsWhatIsThere) {
    // A folder in the way of the log file: the open fails and nothing is deleted.
    std::filesystem::create_directory(folder.path() + "Game_ErrorLog.txt");
    std::ofstream(folder.path() + "Game_ErrorLog.txt/keep") << "x";
    EXPECT_FALSE(appendErrorLog("line"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() + "Game_ErrorLog.txt/keep"));
    std::filesystem::remove_all(folder.path() + "Game_ErrorLog.txt");
    EXPECT_TRUE(appendErrorLog("line"));
    EXPECT_EQ(folder.readFile("Game_ErrorLog.txt"), "line\r\n");
}

// Beside another program appending to the log (a second run of the game, a tool), a report that the
// file-size limit cuts short after that program's line came stays as far as it got, since taking it
// back would cut off the line; the next report begins by saying so, and the one after it does not.
TEST_F(ErrorReportTest, AReportCutShortBesideAnotherWriterIsSaidToBeSoInTheNext) {
    OtherAppender other(folder.path() + "Game_ErrorLog.txt");
    if (!other.usable()) GTEST_SKIP() << "the file-size limit cannot be lifted here";
    ASSERT_TRUE(appendErrorLog("first"));
    const std::string line1 = "other 1 " + std::string(59, 'o') + "\r\n";  // the log then ends at 76
    const std::string line2 = "other 2\r\n";
    other.run(120, line1, line2, [] { EXPECT_FALSE(appendErrorLog(std::string(100, 'r').c_str())); });
    ASSERT_TRUE(appendErrorLog("third"));
    ASSERT_TRUE(appendErrorLog("fourth"));
    EXPECT_EQ(
        folder.readFile("Game_ErrorLog.txt"),
        "first\r\n" + line1 + std::string(44, 'r') + line2 +
            "(An earlier entry of this run was cut short in this log: the disk was full or the file too "
            "large.)\r\nthird\r\nfourth\r\n");
}

// A log name that is a link leading out of the game folder, or a named pipe, is not written: nothing
// outside changes, and a report never waits on the pipe.
TEST_F(ErrorReportTest, TheLogNeitherFollowsALinkOutNorWaitsOnAPipe) {
    OutsideFolder outsideFolder;
    ASSERT_TRUE(outsideFolder.made());
    const std::string outside = outsideFolder.untouchedFile("target.txt");
    const std::string log = folder.path() + "Game_ErrorLog.txt";
    std::filesystem::create_symlink(outside, log);
    EXPECT_FALSE(appendErrorLog("line"));
    EXPECT_TRUE(outsideFolder.stillUntouched("target.txt"));
    std::filesystem::remove(log);
    {
        NamedPipeTrap trap({log});
        ASSERT_TRUE(trap.made());
        trap.arm(60000);
        EXPECT_FALSE(appendErrorLog("line"));
        trap.disarm();
        EXPECT_FALSE(trap.hadToStepIn()) << "the log blocked opening a named pipe";
    }
}

// A log that shares its file with another name (a hard link put at the log's name, or one made to the
// log from outside) is never written: it becomes a new file at its name holding what this run wrote to
// the log and then the report, and nothing of the shared file, however large; the other name keeps its
// bytes. The new file, the log's own, is appended to.
TEST_F(ErrorReportTest, AHardLinkAtTheLogKeepsItsBytesAndNoneAreCopied) {
    OutsideFolder outsideFolder;
    ASSERT_TRUE(outsideFolder.made());
    const std::string log = folder.path() + "Game_ErrorLog.txt";
    const std::string outside = outsideFolder.untouchedFile("linked.txt");
    constexpr off_t kOutsideSize = off_t{512} << 20;  // unwritten past its first bytes
    ASSERT_EQ(truncate(outside.c_str(), kOutsideSize), 0);
    if (link(outside.c_str(), log.c_str()) != 0) GTEST_SKIP() << "no hard link across these folders";
    EXPECT_TRUE(appendErrorLog("one"));
    EXPECT_EQ(folder.readFile("Game_ErrorLog.txt"), "one\r\n");
    EXPECT_EQ(std::filesystem::hard_link_count(log), 1u);
    EXPECT_EQ(std::filesystem::file_size(outside), static_cast<std::uintmax_t>(kOutsideSize));
    std::string head(9, '\0');
    std::ifstream(outside, std::ios::binary).read(head.data(), 9);
    EXPECT_EQ(head, "untouched");

    // The other way round: another program links the log's file from outside.
    const std::string copy = outsideFolder.path() + "copy.txt";
    ASSERT_EQ(link(log.c_str(), copy.c_str()), 0);
    showErrorReport(false, "a", "b", "c");
    std::ifstream in(copy, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "one\r\n");
    EXPECT_EQ(folder.readFile("Game_ErrorLog.txt"), "one\r\na\r\nb\r\nc\r\n--------------------\r\n");
    EXPECT_EQ(std::filesystem::hard_link_count(log), 1u);
}

// What this run wrote to the log is kept within its bound: past it the oldest entries are forgotten, and
// a log replaced then holds the newest entries that fit and the new one (the log's other name keeps
// them all).
TEST_F(ErrorReportTest, ALogReplacedPastTheBoundHoldsTheNewestEntries) {
    const std::string log = folder.path() + "Game_ErrorLog.txt";
    std::vector<std::string> lines;
    for (char c : {'a', 'b', 'c'}) lines.push_back(std::string(kKeptErrorLogBytes * 2 / 5, c));
    for (const std::string& line : lines) ASSERT_TRUE(appendErrorLog(line.c_str()));
    EXPECT_LE(keptErrorLogBytes(), kKeptErrorLogBytes);
    const std::string other = folder.path() + "other.txt";
    ASSERT_EQ(link(log.c_str(), other.c_str()), 0);
    ASSERT_TRUE(appendErrorLog("d"));
    EXPECT_TRUE(folder.readFile("Game_ErrorLog.txt") == lines[1] + "\r\n" + lines[2] + "\r\nd\r\n");
    EXPECT_TRUE(folder.readFile("other.txt") == lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n");
}

// On a full disk (or past the file-size limit) a report goes into the log whole or not at all: the log
// holds whole reports only, each its three lines and the separator, and takes the next ones once there
// is room again.
TEST_F(ErrorReportTest, AFullDiskLeavesOnlyWholeReportsInTheLog) {
    const std::string small = folder.path() + "small";
    std::filesystem::create_directory(small);
    SmallDisk disk(small);
    ScopedGameFolder game(small + "/");
    const auto report = [](int n) {
        return "report " + std::to_string(n) + std::string(1000, 'x') + "\r\nwhere\r\nwhen\r\n" +
               "--------------------\r\n";
    };
    disk.fill(2500);
    int shown = 0;
    for (; shown < 8; ++shown)
        showErrorReport(false, "report " + std::to_string(shown) + std::string(1000, 'x'), "where", "when");
    const std::string full = folder.readFile("small/Game_ErrorLog.txt");
    disk.empty();
    std::string whole;
    while (whole.size() < full.size()) whole += report(static_cast<int>(whole.size() / report(0).size()));
    EXPECT_TRUE(full == whole) << full.size() << " bytes: not whole reports";
    EXPECT_GE(full.size(), report(0).size());
    EXPECT_LT(full.size(), 8 * report(0).size());
    showErrorReport(false, "report 9" + std::string(1000, 'x'), "where", "when");
    EXPECT_TRUE(folder.readFile("small/Game_ErrorLog.txt") == full + report(9));
}

std::vector<RunnerLocation> s_chain;
std::vector<RunnerLocation> chainForTest() {
    return s_chain;
}

TEST_F(ErrorReportTest, LocationTextFromTheRunnerOrTheGlobals) {
    int previousLanguage = g_uiLanguage;
    g_uiLanguage = 0;
    EventRunner* const previousRunner = g_currentRunner;
    g_currentRunner = nullptr;  // no runner runs: the globals name the place
    int mapEvent = 4, commonEvent = -1, line = 9;
    errorReportLinks().currentMapEventId = &mapEvent;
    errorReportLinks().currentCommonEventId = &commonEvent;
    errorReportLinks().currentCommandLine = &line;
    EXPECT_EQ(currentEventLocationText(), "処理地点:【マップEv 4 行 9 】");

    errorReportLinks().runningChain = chainForTest;
    s_chain = {{-1, 30, 2, false}, {5, -1, 8, true}, {-1, 1, 3, true}};
    EXPECT_EQ(currentEventLocationText(),
              "処理地点:【コモンEv 30 行 2 】       <=[ Ev5  line7 <- Common1 line2 ]");
    g_currentRunner = previousRunner;
    g_uiLanguage = previousLanguage;
}

TEST(ErrorReportChain, UpwardAndDownward) {
    std::vector<RunnerLocation> chain = {{-1, 30, 2, false}, {5, -1, 8, true}};
    EXPECT_EQ(describeLocationChain(chain, true), "Common30 line2 <- \r\nEv5  line7");
    EXPECT_EQ(describeLocationChain(chain, false), "Ev5  line7 -> \r\nCommon30 line2");
    EXPECT_EQ(describeLocationChain({}, true), "");
}

TEST(ErrorReportSplit, NeverCutsACharacter) {
    EXPECT_EQ(reportLineSplit("abcd"), 2u);
    std::string japanese = "あいう";  // 9 bytes; half is 4, inside the second character
    EXPECT_EQ(reportLineSplit(japanese), 3u);
    EXPECT_EQ(reportLineSplit(""), 0u);
}

// The wait: scripted polls, counted.
std::vector<ReportInput> s_script;
size_t s_polls = 0;
int s_systemKeyCalls = 0;
ReportInput scriptedPoll() {
    return s_polls < s_script.size() ? s_script[s_polls++] : (s_polls++, ReportInput{});
}
void countSystemKeys() {
    ++s_systemKeyCalls;
}
int noWait(int) {
    return s_polls > 100 ? -1 : 0;
}

ReportInput held() {
    ReportInput input;
    input.decideHeld = true;
    return input;
}

TEST_F(ErrorReportTest, KeyWait) {
    errorReportLinks().pollInput = scriptedPoll;
    errorReportLinks().systemKeys = countSystemKeys;
    errorReportLinks().waitBetweenPolls = noWait;
    ReportInput pressed;
    pressed.mousePressed = true;
    ReportInput f12;
    f12.f12Held = true;
    f12.decidePressed = true;

    struct Case {
        const char* name;
        std::vector<ReportInput> script;
        size_t polls;
        int systemKeys;
    };
    std::vector<Case> cases = {
        {"held decide ends after 11 polls", std::vector<ReportInput>(20, held()), 11, 0},
        {"a release starts the count again",
         {held(), held(), ReportInput{}, held(), held(), held(), held(), held(), held(), held(), held(),
          held(), held(), held()},
         14,
         0},
        {"a new press ends at once", {ReportInput{}, ReportInput{}, pressed}, 3, 0},
        {"F12 hands over to the system keys", {ReportInput{}, f12}, 2, 1},
    };
    for (const Case& c : cases) {
        s_script = c.script;
        s_polls = 0;
        s_systemKeyCalls = 0;
        showErrorReport(false, "a", "b", "c");
        EXPECT_EQ(s_polls, c.polls) << c.name;
        EXPECT_EQ(s_systemKeyCalls, c.systemKeys) << c.name;
        EXPECT_EQ(g_sceneControl.g_sceneState, 1) << c.name;
    }
}

TEST_F(ErrorReportTest, AWindowClosedDuringTheWaitEndsTheRun) {
    errorReportLinks().pollInput = scriptedPoll;
    errorReportLinks().waitBetweenPolls = [](int) { return -1; };
    s_script.clear();
    s_polls = 0;
    *errorReportLinks().commandsThisFrame = 0;
    showErrorReport(false, "a", "b", "c");
    EXPECT_EQ(g_sceneControl.g_sceneState, -1);
    EXPECT_EQ(*errorReportLinks().commandsThisFrame, 5000000);
}

}  // namespace

namespace {

TEST_F(ErrorReportTest, TheBoxIsDrawnOverTheLastFrame) {
    // The box spans the game screen's width.
    SavedScreenGlobals screenGlobals;
    g_screenWidth = 320;
    g_screenHeight = 300;
    ASSERT_TRUE(platform::startGraphics(320, 300));
    showErrorReport(false, "a", "b", "c");
    int pitch = 0;
    const uint32_t* pixels = platform::imagePixels(platform::backScreen(), &pitch);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels[100 * pitch + 5], 0xFF000000u);    // above the box: untouched
    EXPECT_EQ(pixels[250 * pitch + 300], 0xFF002F00u);  // green (0, 50, 0) at alpha 240 over black
    EXPECT_EQ(pixels[290 * pitch + 5], 0xFF000000u);    // below the box
    platform::stopGraphics();
}

}  // namespace

namespace {

TEST(ErrorReportRunner, LocationOfTheRunningRunnerAndItsCallers) {
    EventRunner outer;
    outer.mapEventId = 5;
    outer.commandIndex = 8;
    outer.children.push_back(std::make_unique<EventRunner>());
    EventRunner* inner = outer.children.front().get();
    inner->parent = &outer;
    inner->commonEventId = 30;
    inner->commandIndex = 2;

    EXPECT_EQ(describeEventLocation(inner, true), "Common30 line2 <- \r\nEv5  line7");
    EXPECT_EQ(describeEventLocation(inner, false), "Ev5  line7 -> \r\nCommon30 line2");
    EXPECT_EQ(describeEventLocation(&outer, false), "Ev5  line7 -> \r\nCommon30 line2");
    EXPECT_EQ(describeEventLocation(nullptr, true), "");

    int previousLanguage = g_uiLanguage;
    g_uiLanguage = 0;
    g_currentRunner = inner;
    EXPECT_EQ(currentEventLocationText(), "処理地点:【コモンEv 30 行 2 】       <=[ Ev5  line7 ]");
    g_currentRunner = nullptr;
    g_uiLanguage = previousLanguage;
}

}  // namespace

namespace {

TEST_F(ErrorReportTest, AReportWhileTheWindowClosesEndsTheRunAtOnce) {
    ASSERT_EQ(platform::startUp(), 0);
    platform::requestClose();
    *errorReportLinks().commandsThisFrame = 0;
    showErrorReport(false, "a", "b", "c");
    EXPECT_EQ(g_sceneControl.g_sceneState, -1);
    EXPECT_EQ(*errorReportLinks().commandsThisFrame, 5000000);
    EXPECT_TRUE(ReportCapture::reports().empty());  // no wait
    EXPECT_EQ(folder.readFile("Game_ErrorLog.txt"), "a\r\nb\r\nc\r\n--------------------\r\n");
    platform::shutDown();
    platform::startUp();  // clears the closing flag for the tests that follow
    platform::shutDown();
}

int s_nestedPolls = 0;
ReportInput nestedReportThenConfirm() {
    ReportInput input;
    if (s_nestedPolls++ == 0) {
        showErrorReport(false, "inner", "", "");  // raised while the first one waits
    } else {
        input.decidePressed = true;
    }
    return input;
}

TEST_F(ErrorReportTest, AReportRaisedDuringTheWaitIsLoggedOnly) {
    errorReportLinks().pollInput = nestedReportThenConfirm;
    errorReportLinks().waitBetweenPolls = [](int) { return 0; };
    s_nestedPolls = 0;
    showErrorReport(false, "outer", "", "");
    EXPECT_EQ(s_nestedPolls, 2);
    EXPECT_EQ(g_lastErrorText, "outer\n\n");
    std::string log = folder.readFile("Game_ErrorLog.txt");
    EXPECT_NE(log.find("outer\r\n"), std::string::npos);
    EXPECT_NE(log.find("inner\r\n"), std::string::npos);
}

}  // namespace
