// The test-play debug window, headless: it keeps collecting the log without a window, shows the log's
// tail, opens and closes with F3 and the start-up token, and saves the log with CR LF lines and plain
// backslashes.
#include "app/debug_window.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/system_keys.h"
#include "base/encoding.h"
#include "base/input_state.h"
#include "base/main_globals.h"
#include "base/shared_globals.h"
#include "data/scratch_folder.h"
#include "platform/events.h"
#include "platform/events_internal.h"
#include "platform/files/files.h"
#include "platform/fonts/fonts.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_draw.h"
#include "platform/side_window.h"
#include "platform/window.h"
#include "support/event_builder.h"
#include "support/named_pipe_trap.h"
#include "support/outside_folder.h"
#include "support/report_test_support.h"
#include "support/runtime_harness.h"
#include "text/golden_image.h"

namespace {

// The escape block that stands for a literal backslash in stored texts.
const std::string Backslash = "\x01\x02\x01";

class DebugWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetInputState(g_inputState);
        g_isTestPlay = 1;
        destroyDebugWindow();
        g_debugLogText.clear();
        g_debugLogChanged = 0;
    }
    void TearDown() override {
        abandonDebugLogSave();
        destroyDebugWindow();
        g_debugLogText.clear();
        g_debugLogText.setBound(DebugLog::DefaultBound);
        g_isTestPlay = 0;
    }
    void pressF3() {
        g_inputState.fKeyPressed[3] = true;
        updateSystemKeys(false);
        g_inputState.fKeyPressed[3] = false;
    }
};

TEST_F(DebugWindowTest, HeadlessWindowKeepsItsLogAndShowsItsTail) {
    g_debugLogText = "left over\r\n";
    createDebugWindow();
    EXPECT_EQ(g_debugWindowOpen, 1);
    EXPECT_TRUE(g_debugLogText.empty());  // opening empties the log
    EXPECT_EQ(g_debugLogChanged, 1);

    g_debugLogText = "path C:" + Backslash + "save\r\n";
    refreshDebugWindow();
    EXPECT_EQ(debugWindowShownText(), "path C:\\save\r\n");
    EXPECT_EQ(g_debugLogChanged, 0);

    // A long log shows its last 2000 bytes.
    std::string log(3000, 'a');
    log += std::string(2000, 'b');
    g_debugLogText = log;
    g_debugLogChanged = 1;
    refreshDebugWindow();
    EXPECT_EQ(debugWindowShownText(), std::string(2000, 'b'));

    // The tail may begin inside a double-byte character of the game's code page; the rest still reads.
    std::string katakana;
    for (int i = 0; i < 1500; ++i) katakana += "ア";
    g_debugLogText = std::string(utf8ToCodePage(katakana, gameLocaleName())) + "ok!";
    refreshDebugWindow();
    ASSERT_EQ(debugWindowShownText().size(), 2000u);
    const std::string shown = codePageToUtf8(debugWindowShownText(), nullptr, gameLocaleName());
    EXPECT_EQ(shown.substr(shown.size() - 6), "アok!");

    // Closed, a refresh still clears the request but shows nothing new.
    destroyDebugWindow();
    EXPECT_EQ(g_debugWindowOpen, 0);
    g_debugLogText = "after";
    g_debugLogChanged = 1;
    refreshDebugWindow();
    EXPECT_EQ(g_debugLogChanged, 0);
    EXPECT_EQ(debugWindowShownText().size(), 2000u);
    EXPECT_EQ(g_debugLogText.text(), "after");  // closing keeps the log
}

TEST_F(DebugWindowTest, F3TogglesTheWindowInTestPlayOnly) {
    pressF3();
    EXPECT_EQ(g_debugWindowOpen, 1);
    g_debugLogText = "line\r\n";
    pressF3();
    EXPECT_EQ(g_debugWindowOpen, 0);
    EXPECT_EQ(g_debugLogText.text(), "line\r\n");
    pressF3();
    EXPECT_EQ(g_debugWindowOpen, 1);
    EXPECT_TRUE(g_debugLogText.empty());  // the reopened window starts with an empty log

    destroyDebugWindow();
    g_isTestPlay = 0;
    pressF3();
    EXPECT_EQ(g_debugWindowOpen, 0);
}

TEST_F(DebugWindowTest, CloseBoxClosesAndClicksOutsideTheButtonDoNothing) {
    TempGameFolder folder;
    g_exeFolder = folder.path();
    createDebugWindow();
    platform::SideWindowEvent click;
    click.kind = platform::SideWindowEvent::Kind::Click;
    click.x = 10;
    click.y = 10;
    debugWindowProc(click);
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "DebugLog.txt"));
    EXPECT_EQ(g_debugWindowOpen, 1);
    debugWindowProc(platform::SideWindowEvent{});
    EXPECT_EQ(g_debugWindowOpen, 0);
}

// The window's picture: the last lines of the log that fit, in the game's code page, below them the key
// note and the save button; the game's draw target stays as it was.
TEST_F(DebugWindowTest, WindowShowsTheLastLinesOfTheLog) {
    ASSERT_TRUE(platform::startGraphics(640, 480));
    ASSERT_TRUE(platform::startFonts());
    platform::setDrawTarget(platform::backScreen());
    createDebugWindow();
    for (int i = 0; i < 40; ++i)
        g_debugLogText +=
            utf8ToCodePage("行" + std::to_string(i) + " ログ C:", gameLocaleName()) + Backslash + "\r\n";
    refreshDebugWindow();
    const int image = drawDebugWindowImage();
    EXPECT_EQ(platform::drawTarget(), platform::backScreen());
    EXPECT_EQ(goldenImageDifferences("debug_window.png", image), 0);
    platform::deleteImage(image);
    platform::stopFonts();
    platform::stopGraphics();
}

// A line wider than the window can be read to its end: the scroll bar's arrow, a click on its track
// and a sideways wheel move the lines until the line's last characters stand inside the log area, and
// no further; a refresh keeps the place.
TEST_F(DebugWindowTest, ALineWiderThanTheWindowCanBeReadToItsEnd) {
    ASSERT_TRUE(platform::startGraphics(640, 480));
    ASSERT_TRUE(platform::startFonts());
    createDebugWindow();
    // Blanks give no ink, so ink in the line's row is its end: three full blocks.
    g_debugLogText = "short\r\n" + std::string(80, ' ') + utf8ToCodePage("■■■", gameLocaleName()) + "\r\n";
    refreshDebugWindow();
    const DebugWindowRect area = debugWindowLogArea();
    const DebugWindowRect bar = debugWindowScrollBar();
    // Columns of the log area (inside its frame) that hold ink in rows [top, top + 13) of the last line.
    auto inkColumns = [&](int* first, int* last) {
        const int image = drawDebugWindowImage();
        int pitch = 0;
        const uint32_t* px = platform::imagePixels(image, &pitch);
        *first = *last = -1;
        const int top = 2 + 13;  // the second line
        for (int x = area.x + 1; x < area.x + area.width - 1; ++x)
            for (int y = top; y < top + 13; ++y)
                if ((px[y * pitch + x] & 0xFFFFFF) != 0xFFFFFF) {
                    if (*first < 0) *first = x;
                    *last = x;
                }
        platform::deleteImage(image);
    };
    int first = 0, last = 0;
    inkColumns(&first, &last);
    EXPECT_EQ(last, -1) << "the line's end starts out of sight";

    auto click = [](int x, int y) {
        debugWindowProc(platform::SideWindowEvent{platform::SideWindowEvent::Kind::Click, x, y, 0, 0});
    };
    const int barY = bar.y + bar.height / 2;
    click(bar.x + bar.width - 3, barY);      // the right arrow: one step
    click(bar.x + bar.width * 3 / 4, barY);  // the track right of the thumb: a page
    debugWindowProc(platform::SideWindowEvent{platform::SideWindowEvent::Kind::Wheel, 0, 0, 0, 2});
    for (int i = 0; i < 40; ++i) click(bar.x + bar.width - 3, barY);
    inkColumns(&first, &last);
    ASSERT_GE(first, 0) << "the line's end comes into sight";
    const int font = platform::createFont("MS Shell Dlg", 11, 1, 0, 0);
    const int blocks = platform::fontStringWidth(font, "■■■");
    platform::deleteFont(font);
    EXPECT_GE(last - first + 2, blocks - 2) << "all three blocks are shown whole";
    EXPECT_LT(last, area.x + area.width - 2) << "and end inside the log area";

    // A refresh keeps the place; the arrow at the other end goes back.
    g_debugLogText += "more\r\n";
    refreshDebugWindow();
    int again = 0, againLast = 0;
    inkColumns(&again, &againLast);
    EXPECT_EQ(again, first);
    for (int i = 0; i < 80; ++i) click(bar.x + 3, barY);
    inkColumns(&first, &last);
    EXPECT_EQ(last, -1);
    platform::stopFonts();
    platform::stopGraphics();
}

TEST(DebugLogFile, LineEndsAndBackslashes) {
    const struct {
        std::string log, file;
    } cases[] = {
        {"one\r\ntwo\r\n", "one\ntwo\n"},
        {"a\r\r\nb\n", "a\nb\n"},  // every carriage return before a line feed goes
        {"dir" + Backslash + "file" + Backslash, "dir\\file\\"},
        {"lone\rreturn", "lone\rreturn"},
    };
    for (const auto& c : cases) EXPECT_EQ(debugLogFileText(c.log), c.file) << c.log;
}

// A watched path logged every frame: four megabytes of escaped backslashes convert in one pass, and
// the conversion asks whether to stop as it goes.
TEST(DebugLogFile, FourMegabytesOfBackslashesConvertInOnePassThatCanStop) {
    std::string escapes, backslashes;
    for (int i = 0; i < 200; ++i) escapes += Backslash, backslashes += '\\';
    std::string log, file;
    for (int line = 0; line < 7000; ++line) log += escapes + "\r\r\n", file += backslashes + "\n";
    ASSERT_GT(log.size(), size_t{4} << 20);

    int asked = 0;
    std::string out;
    EXPECT_TRUE(debugLogFileText(log, out, [&] { return ++asked > 100; }));
    EXPECT_TRUE(out == file);
    EXPECT_GE(asked, 4);  // once for each mebibyte
    asked = 0;
    EXPECT_FALSE(debugLogFileText(log, out, [&] { return ++asked == 3; }));
    EXPECT_EQ(asked, 3);
}

// The save converts the log block by block: a run of carriage returns or a backslash escape cut between
// two blocks converts as it does in one piece, and each line ends in CR LF.
TEST(DebugLogFile, BlocksCutAnywhereConvertAsOneText) {
    const std::string log = "a\r\r\nC:" + Backslash + "x\x01\x02y\x01\r\nend\r\r";
    const std::string file = "a\r\nC:\\x\x01\x02y\x01\r\nend\r\r";
    ASSERT_EQ(platform::toCrLf(debugLogFileText(log)), file);
    for (size_t first = 0; first <= log.size(); ++first) {
        for (size_t second = first; second <= log.size(); ++second) {
            DebugLog::Snapshot snapshot;
            snapshot.pieces = {std::string_view(log).substr(0, first),
                               std::string_view(log).substr(first, second - first),
                               std::string_view(log).substr(second)};
            std::string out;
            ASSERT_TRUE(debugLogFileBytes(snapshot, out, nullptr));
            EXPECT_EQ(out, file) << "cut at " << first << " and " << second;
        }
    }
}

int s_renames = 0;
void countRenames(platform::AtomicWriteStep step) {
    if (step == platform::AtomicWriteStep::Renamed) ++s_renames;
}

// A log at its bound is saved as the log reads: the line that says how much older text was dropped,
// then the newest lines. The save is made of the log as it stood at the click, off the game's thread:
// what is logged meanwhile is not in the file, and nine more quick clicks start no second save. Once
// the save is confirmed, the next click saves again.
TEST_F(DebugWindowTest, TenQuickClicksSaveTheLogAtItsBoundOnce) {
    TempGameFolder folder;
    g_exeFolder = folder.path();
    ReportCapture capture;
    createDebugWindow();
    g_debugLogText.setBound(size_t{256} << 10);
    for (int i = 0; i < 40000; ++i) g_debugLogText += "line " + std::to_string(i) + "\r\n";
    ASSERT_GT(g_debugLogText.droppedBytes(), 0u);
    const std::string logged = g_debugLogText.text();
    const DebugWindowRect button = debugWindowSaveButton();
    const platform::SideWindowEvent click{platform::SideWindowEvent::Kind::Click, button.x + 5, button.y + 5,
                                          0, 0};
    s_renames = 0;
    platform::setAtomicWriteObserver(countRenames);
    for (int i = 0; i < 10; ++i) {
        debugWindowProc(click);
        g_debugLogText += "logged after the click\r\n";
    }
    finishDebugLogSave(true);
    EXPECT_EQ(s_renames, 1);
    EXPECT_EQ(capture.reports().size(), 1u);
    const std::string file = folder.readFile("DebugLog.txt");
    EXPECT_TRUE(file == logged) << file.size() << " bytes against " << logged.size();
    EXPECT_EQ(file.rfind("(", 0), 0u) << file.substr(0, 80);
    EXPECT_NE(file.find(" bytes of older log text were dropped)\r\nline "), std::string::npos);
    EXPECT_EQ(file.substr(file.size() - 12), "line 39999\r\n");
    EXPECT_LE(file.size(), size_t{256} << 10);

    debugWindowProc(click);
    finishDebugLogSave(true);
    platform::setAtomicWriteObserver(nullptr);
    EXPECT_EQ(s_renames, 2);
    EXPECT_EQ(capture.reports().size(), 2u);
    EXPECT_NE(folder.readFile("DebugLog.txt").find("logged after the click"), std::string::npos);
}

// The save button writes "DebugLog.txt" into the game folder with each line once and CR LF ends, plain
// backslashes, and confirms with a report.
TEST_F(DebugWindowTest, SaveButtonWritesTheLogFile) {
    TempGameFolder folder;
    g_exeFolder = folder.path();
    ReportCapture capture;
    createDebugWindow();
    g_debugLogText = "first C:" + Backslash + "x\r\nsecond\r\n";
    platform::SideWindowEvent click;
    click.kind = platform::SideWindowEvent::Kind::Click;
    const DebugWindowRect button = debugWindowSaveButton();
    click.x = button.x + button.width / 2;
    click.y = button.y + button.height / 2;
    debugWindowProc(click);
    finishDebugLogSave(true);
    EXPECT_EQ(folder.readFile("DebugLog.txt"), "first C:\\x\r\nsecond\r\n");
    ASSERT_EQ(capture.reports().size(), 1u);
    EXPECT_NE(capture.reports()[0].find("DebugLog.txt"), std::string::npos);
    EXPECT_EQ(g_debugWindowOpen, 1);
}

// A quit request (SIGTERM or the game window's close box) that waits while the player saves a long log
// ends the save unwritten and unreported, and stays for the frame loop, which quits.
TEST_F(DebugWindowTest, AQuitRequestCutsTheSaveOffAndStaysForTheFrameLoop) {
    TempGameFolder folder;
    g_exeFolder = folder.path();
    ReportCapture capture;
    ASSERT_EQ(platform::startUp(), 0);
    createDebugWindow();
    for (int line = 0; line < 100000; ++line) g_debugLogText += "C:" + Backslash + "game\r\n";
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    saveDebugLog();
    finishDebugLogSave(true);
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "DebugLog.txt"));
    EXPECT_TRUE(capture.reports().empty());
    EXPECT_EQ(platform::processMessages(), -1);
    destroyDebugWindow();
    platform::shutDown();
    // The quit this test asked for is not left for the tests after it.
    platform::detail::resetEventState();
}

// A log emptied by closing and reopening the window, or by the command that clears it, gives its
// memory back.
TEST_F(DebugWindowTest, AnEmptiedLogGivesItsMemoryBack) {
    createDebugWindow();
    g_debugLogText = std::string(size_t{8} << 20, 'x');
    destroyDebugWindow();
    EXPECT_EQ(g_debugLogText.size(), size_t{8} << 20);  // closing keeps the log
    createDebugWindow();
    EXPECT_TRUE(g_debugLogText.empty());
    EXPECT_LT(g_debugLogText.reservedBytes(), size_t{4096});
}

// A "DebugLog.txt" that is a link leading out of the game folder, or a named pipe, is not written: the
// save says it could not write the file and reports no save, nothing outside changes, and the save
// button never waits.
TEST_F(DebugWindowTest, SaveButtonNeitherFollowsALinkOutNorWaitsOnAPipe) {
    TempGameFolder folder;
    g_exeFolder = folder.path();
    OutsideFolder outsideFolder;
    ASSERT_TRUE(outsideFolder.made());
    const std::string outside = outsideFolder.untouchedFile("target.txt");
    ReportCapture capture;
    createDebugWindow();
    g_debugLogText = "text the game chose\r\n";
    const std::string log = folder.path() + "DebugLog.txt";

    std::filesystem::create_symlink(outside, log);
    ::testing::internal::CaptureStderr();
    saveDebugLog();
    finishDebugLogSave(true);
    std::string box = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(box.find("DebugLog.txt"), std::string::npos) << box;
    EXPECT_TRUE(outsideFolder.stillUntouched("target.txt"));
    std::filesystem::remove(log);

    NamedPipeTrap trap({log});
    ASSERT_TRUE(trap.made());
    trap.arm(60000);
    ::testing::internal::CaptureStderr();
    saveDebugLog();
    finishDebugLogSave(true);
    box = ::testing::internal::GetCapturedStderr();
    trap.disarm();
    EXPECT_FALSE(trap.hadToStepIn()) << "the save blocked opening a named pipe";
    EXPECT_NE(box.find("DebugLog.txt"), std::string::npos) << box;
    EXPECT_TRUE(capture.reports().empty()) << "a save that wrote nothing was reported as done";
}

// The desktop's program is handed a copy of the saved log kept in a folder of the user's own, never the
// game folder's "DebugLog.txt": a link to a file outside put at that name by another program right after
// the write, before the hand-off, leads the opener nowhere. A second save replaces the copy.
std::vector<std::string> g_handedPaths;
std::string g_linkAt, g_linkTo;

bool recordHandedPath(const std::string& path) {
    g_handedPaths.push_back(path);
    return true;
}

void linkOutAfterTheWrite(platform::AtomicWriteStep step) {
    if (step != platform::AtomicWriteStep::Renamed || g_linkAt.empty()) return;
    std::filesystem::remove(g_linkAt);
    std::filesystem::create_symlink(g_linkTo, g_linkAt);
    g_linkAt.clear();
}

TEST_F(DebugWindowTest, TheOpenerIsHandedACopyThatNoOtherProgramCanSwap) {
    TempGameFolder folder;
    g_exeFolder = folder.path();
    OutsideFolder outsideFolder;
    ASSERT_TRUE(outsideFolder.made());
    g_linkTo = outsideFolder.untouchedFile("target.txt");
    ReportCapture capture;
    createDebugWindow();
    g_handedPaths.clear();
    platform::setDefaultProgramOpenerForTests(recordHandedPath);
    platform::setAtomicWriteObserver(linkOutAfterTheWrite);
    g_debugLogText = "first\r\n";
    g_linkAt = folder.path() + "DebugLog.txt";
    saveDebugLog();
    finishDebugLogSave(true);
    EXPECT_TRUE(g_linkAt.empty()) << "the link never came";
    std::filesystem::remove(folder.path() + "DebugLog.txt");
    g_debugLogText = "second\r\n";
    saveDebugLog();
    finishDebugLogSave(true);
    platform::setAtomicWriteObserver(nullptr);
    platform::setDefaultProgramOpenerForTests(nullptr);
    EXPECT_EQ(capture.reports().size(), 2u);
    ASSERT_EQ(g_handedPaths.size(), 2u);
    const std::string handed = g_handedPaths[0];
    EXPECT_EQ(g_handedPaths[1], handed);
    EXPECT_EQ(handed.find(folder.path()), std::string::npos) << handed;
    EXPECT_EQ(std::filesystem::canonical(handed).string(), handed);
    std::ifstream copy(handed, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), std::istreambuf_iterator<char>()), "second\r\n");
    const std::filesystem::path copies = std::filesystem::path(handed).parent_path();
    struct stat info;
    ASSERT_EQ(::stat(copies.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(outsideFolder.stillUntouched("target.txt"));
    std::filesystem::remove_all(copies);
}

// Through the running game: the start-up token opens the window in window mode (not in full screen),
// the debug text command writes into the log, and the frame step shows it.
TEST(DebugWindowRuntime, StartUpTokenOpensTheWindowAndFramesShowTheLog) {
    const struct {
        const char* tokens;
        const char* gameIni;
        bool opened;
    } cases[] = {
        {"Test_Of_Main Use_Debug_Window", "", true},
        {"Test_Of_Main", "", false},
        {"Test_Of_Main Use_Debug_Window", "Start=0\r\nWindowModeFlag=0\r\n", false},
    };
    for (const auto& c : cases) {
        g_debugLogText.clear();
        ScratchFolder folder;
        GameFolderPlan plan;
        plan.commonEvents.push_back(autoStartCommonEvent(
            EventListBuilder().add(106, {}, {"hello log"}).add(121, {2000000, 1, 0, 0}).build()));
        ASSERT_TRUE(writeGameFolder(folder.path(), plan));
        if (*c.gameIni) folder.write("Game.ini", c.gameIni);
        RuntimeHarness harness;
        ASSERT_EQ(harness.start(folder.path(), c.tokens), 0);
        EXPECT_EQ(g_debugWindowOpen, c.opened ? 1 : 0) << c.tokens << c.gameIni;
        harness.stepFrames(3);
        if (c.opened) {
            EXPECT_NE(debugWindowShownText().find("hello log -->["), std::string::npos)
                << debugWindowShownText();
            EXPECT_EQ(g_debugLogChanged, 0);
        } else {
            EXPECT_TRUE(g_debugLogText.empty());  // a debug text writes nothing while the window is closed
        }
        harness.stop();
        EXPECT_EQ(g_debugWindowOpen, 0);  // shut down with the program
    }
}

}  // namespace
