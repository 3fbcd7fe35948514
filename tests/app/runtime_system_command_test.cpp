// The system command run by a game: folders, file copies and screenshots stay inside the game folder,
// and the map-setting table takes only entries the map view can draw.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../data/scratch_folder.h"
#include "app/main_routine.h"
#include "platform/files/files.h"
#include "platform/graphics/image_codec.h"
#include "platform/window.h"
#include "state/game_system_state.h"
#include "support/event_builder.h"
#include "support/named_pipe_trap.h"
#include "support/report_test_support.h"
#include "support/runtime_harness.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kDone = 2000000;

const std::string kOutsideMessage =
    "エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)";

void systemCommand(EventListBuilder& list, int32_t operation, const std::string& text) {
    list.add(10001, {operation}, {text});
}

// Runs the system commands as the game's opening event, until it has set normal variable 0. The
// harness is left running so that the state can be read.
void runOpening(RuntimeHarness& harness, const ScratchFolder& game, EventListBuilder opening) {
    opening.add(121, {kDone, 1, 0, 0});
    GameFolderPlan plan;
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    ASSERT_TRUE(writeGameFolder(game.path(), plan));
    ASSERT_EQ(harness.start(game.path()), 0);
    harness.stepFrames(3);
    ASSERT_EQ(harness.number(kDone), 1);
}

std::string fileText(const std::string& path) {
    std::string bytes;
    return platform::readFile(path, bytes) ? bytes : "<missing>";
}

// Folders are made one level at a time inside the game folder; anything that would leave it (a parent
// step, an absolute path, a symbolic link placed in the game folder) is reported and made nowhere.
TEST(RuntimeSystemCommand, CreatesFoldersOnlyInsideTheGameFolder) {
    ReportCapture reports;
    ScratchFolder game, outside;
    fs::create_directory_symlink(outside.path(), game / "link");
    EventListBuilder opening;
    for (const std::string& folder :
         std::vector<std::string>{"made", "made/inner", "missing/inner", "../escaped", outside / "absolute",
                                  "link/through", "made\\..\\..\\escaped2"})
        systemCommand(opening, 16, folder);
    RuntimeHarness harness;
    runOpening(harness, game, opening);
    harness.stop();

    EXPECT_TRUE(fs::is_directory(game / "made/inner"));
    EXPECT_FALSE(fs::exists(game / "missing"));  // no intermediate folders
    EXPECT_TRUE(fs::is_empty(outside.path()));
    EXPECT_FALSE(fs::exists(fs::path(game.path()).parent_path() / "escaped"));
    EXPECT_FALSE(fs::exists(fs::path(game.path()).parent_path() / "escaped2"));
    ASSERT_EQ(ReportCapture::reports().size(), 4u);
    for (const std::string& report : ReportCapture::reports())
        EXPECT_NE(report.find(kOutsideMessage), std::string::npos) << report;
}

// A copy replaces an existing destination only once the new bytes are complete: a missing source
// leaves the old file, a copy through a link or out of the folder is refused, and no temporary file
// is left behind.
TEST(RuntimeSystemCommand, CopiesOverAnExistingFileAndKeepsItWhenTheSourceIsMissing) {
    ReportCapture reports;
    ScratchFolder game, outside;
    game.write("save/new.txt", "new bytes");
    game.write("save/old.txt", "old bytes");
    game.write("kept.txt", "kept");
    outside.write("secret.txt", "secret");
    fs::create_symlink(outside / "secret.txt", game / "secret-link.txt");
    EventListBuilder opening;
    systemCommand(opening, 18, "save/new.txt>>save/old.txt");
    systemCommand(opening, 18, "save/new.txt>>save/fresh.txt");
    systemCommand(opening, 18, "nothing.txt>>kept.txt");
    systemCommand(opening, 18, "secret-link.txt>>stolen.txt");
    systemCommand(opening, 18, "save/new.txt>>../escaped.txt");
    systemCommand(opening, 18, "no separator");
    RuntimeHarness harness;
    runOpening(harness, game, opening);
    harness.stop();

    EXPECT_EQ(fileText(game / "save/old.txt"), "new bytes");
    EXPECT_EQ(fileText(game / "save/fresh.txt"), "new bytes");
    EXPECT_EQ(fileText(game / "kept.txt"), "kept");
    EXPECT_FALSE(fs::exists(game / "stolen.txt"));
    EXPECT_FALSE(fs::exists(fs::path(game.path()).parent_path() / "escaped.txt"));
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(game.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    const std::vector<std::string>& shown = ReportCapture::reports();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_NE(shown[0].find(kOutsideMessage), std::string::npos);
    EXPECT_NE(shown[1].find(kOutsideMessage), std::string::npos);
    EXPECT_NE(shown[2].find("[Copy Error] Not found \">>\""), std::string::npos) << shown[2];
}

// The screenshot is a JPEG of the whole drawn screen at the expanded name; a name outside the game
// folder writes nothing.
TEST(RuntimeSystemCommand, WritesAScreenshotOfTheWholeScreen) {
    ReportCapture reports;
    ScratchFolder game;
    fs::create_directory(game / "shots");
    EventListBuilder opening;
    opening.add(121, {2000001, 7, 0, 0});
    systemCommand(opening, 17, "shots/screen\\v[1].jpg");
    systemCommand(opening, 17, "/tmp/../screen.jpg");
    RuntimeHarness harness;
    runOpening(harness, game, opening);
    harness.stop();

    std::string bytes;
    ASSERT_TRUE(platform::readFile(game / "shots/screen7.jpg", bytes));
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xD8);
    platform::gfx::DecodedImage image;
    ASSERT_TRUE(platform::gfx::decodeImage(bytes.data(), bytes.size(), 4096, image));
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 480);
    EXPECT_EQ(ReportCapture::reports().size(), 1u);
}

// Whatever lies at the screenshot's name in the game folder, the screenshot neither writes outside
// nor waits: a link leading out (to a file or to a missing one) is refused and reported, and a named
// pipe fails at once instead of holding the game in open(); the game goes on.
TEST(RuntimeSystemCommand, AScreenshotNeitherFollowsALinkOutNorWaitsOnAPipe) {
    ReportCapture reports;
    ScratchFolder game, outside;
    outside.write("target.jpg", "untouched");
    fs::create_symlink(outside / "target.jpg", game / "link.jpg");
    fs::create_symlink(outside / "missing.jpg", game / "dangling.jpg");
    NamedPipeTrap trap({game / "pipe.jpg"});
    ASSERT_TRUE(trap.made());
    EventListBuilder opening;
    for (const char* name : {"link.jpg", "dangling.jpg", "pipe.jpg"}) systemCommand(opening, 17, name);
    RuntimeHarness harness;
    trap.arm(60000);
    runOpening(harness, game, opening);
    trap.disarm();
    harness.stop();

    EXPECT_FALSE(trap.hadToStepIn()) << "the screenshot blocked opening a named pipe";
    EXPECT_TRUE(trap.stillPipes());
    EXPECT_EQ(fileText(outside / "target.jpg"), "untouched");
    EXPECT_FALSE(fs::exists(outside / "missing.jpg"));
    ASSERT_EQ(ReportCapture::reports().size(), 2u);
    for (const std::string& report : ReportCapture::reports())
        EXPECT_NE(report.find(kOutsideMessage), std::string::npos) << report;
}

// The map-setting text fills one entry of the five lists (frames and frame time at least 1); numbers
// of 0 and below, or past the entries the map view can draw, store nothing; "RESET" empties the lists
// and anything else without "=>" is reported.
TEST(RuntimeSystemCommand, MapSettingEntriesAreLimitedToTheTable) {
    ReportCapture reports;
    ScratchFolder game;
    EventListBuilder opening;
    systemCommand(opening, 20, "early.png=>9,0,0/1,1");
    systemCommand(opening, 20, "RESET");  // empties the lists: they end shorter than entry 10
    systemCommand(opening, 20, "tile.png=>3,5,-2/0,-5");
    systemCommand(opening, 20, "water.png=>1,7");  // frames and frame time missing
    systemCommand(opening, 20, "zero.png=>0,1,1/2,2");
    systemCommand(opening, 20, "minus.png=>-4,1,1/2,2");
    systemCommand(opening, 20, "huge.png=>2000000000,1,1/2,2");
    systemCommand(opening, 20, "past.png=>100032,1,1/2,2");
    systemCommand(opening, 20, "RESET ");
    RuntimeHarness harness;
    runOpening(harness, game, opening);
    const GameSystemState& s = g_gameSystemState;
    ASSERT_EQ(s.mapViewNames.size(), 5u);
    for (const std::vector<int32_t>* list :
         {&s.mapViewTables[0], &s.mapViewTables[1], &s.mapViewTables2[0], &s.mapViewTables2[1]})
        EXPECT_EQ(list->size(), 5u);
    EXPECT_EQ(s.mapViewNames[4], "tile.png");
    EXPECT_EQ(s.mapViewTables[0][4], 5);
    EXPECT_EQ(s.mapViewTables[1][4], -2);
    EXPECT_EQ(s.mapViewTables2[0][4], 1);
    EXPECT_EQ(s.mapViewTables2[1][4], 1);
    EXPECT_EQ(s.mapViewNames[2], "water.png");
    EXPECT_EQ(s.mapViewTables[0][2], 7);
    EXPECT_EQ(s.mapViewTables[1][2], 7);  // without a second "," the x piece is read again as y
    EXPECT_EQ(s.mapViewTables2[0][2], 1);
    EXPECT_EQ(s.mapViewNames[0], "");
    EXPECT_EQ(s.mapViewNames[1], "");
    ASSERT_EQ(ReportCapture::reports().size(), 1u);
    EXPECT_NE(ReportCapture::reports()[0].find("[MapSetting Error] Not found \"=>\""), std::string::npos);
    harness.stop();
}

TEST(RuntimeSystemCommand, TheLastDrawableMapSettingEntryIsTaken) {
    ScratchFolder game;
    EventListBuilder opening;
    systemCommand(opening, 20, "last.png=>100031,1,1/2,2");
    RuntimeHarness harness;
    runOpening(harness, game, opening);
    ASSERT_EQ(g_gameSystemState.mapViewNames.size(), 100033u);
    EXPECT_EQ(g_gameSystemState.mapViewNames.back(), "last.png");
    EXPECT_EQ(g_gameSystemState.mapViewTables2[1].size(), 100033u);
    harness.stop();
}

constexpr const char* kMarkerVariable = "QUORVEL_SYSTEM_RESTART_MARKER";

// Runs only inside the process that the restart tests below start again: keeps its game folder from its
// command line as the program's entry point does, and records its current folder and its game folder
// ("not kept" when it could not be kept), one a line.
TEST(RuntimeSystemCommand, RestartedProcessWritesMarker) {
    const char* marker = std::getenv(kMarkerVariable);
    if (!marker) GTEST_SKIP() << "only runs when started again by the restart tests";
    std::string commandLine;
    ASSERT_TRUE(platform::readFile("/proc/self/cmdline", commandLine));
    std::vector<std::string> arguments;
    for (size_t start = 0; start < commandLine.size();) {
        const size_t end = commandLine.find('\0', start);
        arguments.push_back(commandLine.substr(start, end - start));
        start = end == std::string::npos ? commandLine.size() : end + 1;
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int first = keepGameFolderOfCommandLine(static_cast<int>(arguments.size()), argv.data());
    std::ofstream(marker) << platform::currentFolder() << '\n'
                          << (first < 0 ? "not kept" : platform::gameFolder());
}

// Another program renames the game folder away as it is opened, before start-up keeps it, and puts a
// link to another game folder at its path.
fs::path g_swapRoot;

void swapGameFolderForALink() {
    fs::rename(g_swapRoot / "game", g_swapRoot / "moved");
    fs::create_directory_symlink(g_swapRoot / "other", g_swapRoot / "game");
}

// Runs the game of the folder "game" below `start` in a child process started there, which restarts
// it (the game's opening runs the system command's restart); the restarted process runs the marker
// test above, its error output in `start`/errors.txt. `prepare` runs in the child once the game has
// run its first frame. The child's exit status.
int restartedFrom(const std::string& start, bool swapAsOpened, const std::function<void()>& prepare) {
    const std::string marker = start + "/marker";
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        setenv(kMarkerVariable, marker.c_str(), 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        const int errors =
            open((start + "/errors.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (errors < 0 || dup2(errors, STDERR_FILENO) < 0 || chdir(start.c_str()) != 0) _exit(90);
        std::string program = "test_app";
        std::string folder = "game";
        std::string filter = "--gtest_filter=RuntimeSystemCommand.RestartedProcessWritesMarker";
        char* argv[] = {program.data(), folder.data(), filter.data(), nullptr};
        platform::rememberProgramArguments(3, argv, 2);
        g_swapRoot = start;
        if (swapAsOpened) platform::setGameFolderOpenedObserverForTests(swapGameFolderForALink);
        RuntimeHarness harness;
        if (harness.start(start + "/game") != 0) _exit(91);
        platform::setGameFolderOpenedObserverForTests(nullptr);
        if (swapAsOpened && !fs::is_symlink(start + "/game")) _exit(92);
        harness.stepFrames(1);
        prepare();
        harness.stepFrames(10);
        _exit(93);  // only reached when the command did not restart
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The restart writes the saves still waiting (a slot variable written in the same frame), shuts the
// game down (Game.ini is written) and runs the program again, as the same game: handed the game folder
// start-up kept, with "/" as its current folder. The game folder was swapped for a link to another game
// as it was opened: start-up played the folder opened, and neither the run nor the restarted process
// reads or writes anything in the other game.
TEST(RuntimeSystemCommand, RestartRunsTheSameGameAgain) {
    ScratchFolder root;
    const std::string start = fs::canonical(root.path()).string();
    fs::create_directory(root / "game");
    EventListBuilder opening;
    opening.add(121, {kDone + 7, 70, 0, 0});
    opening.add(222, {kDone + 7, 5, kDone + 7});  // slot 5's variable 7 := 70, written at the frame end
    systemCommand(opening, 14, "");
    opening.add(121, {kDone, 1, 0, 0});
    GameFolderPlan plan;
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    ASSERT_TRUE(writeGameFolder(root / "game", plan));
    ASSERT_TRUE(writeGameFolder(root / "other", GameFolderPlan{}));
    const auto otherFiles = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(root / "other")) {
            const auto written = entry.last_write_time().time_since_epoch().count();
            names.push_back(entry.path().string() + " " + std::to_string(written));
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> otherBefore = otherFiles();
    EXPECT_EQ(restartedFrom(start, true, [] {}), 0) << fileText(start + "/errors.txt");
    EXPECT_EQ(fileText(start + "/marker"), "/\n" + start + "/moved/");
    EXPECT_TRUE(fs::exists(root / "moved/Game.ini"));
    EXPECT_GT(fs::file_size(root / "moved/Save/SaveData05.sav"), 100u);
    EXPECT_EQ(otherFiles(), otherBefore);
}

// A game folder removed during play cannot be played again: the restarted program stops with the
// message that names the game folder by the path start-up knew it by, and plays nothing else.
TEST(RuntimeSystemCommand, ARestartIntoARemovedGameFolderNamesItsPath) {
    ScratchFolder root;
    const std::string start = fs::canonical(root.path()).string();
    EventListBuilder opening;
    opening.add(180, {2});  // the folder is removed after the first frame
    systemCommand(opening, 14, "");
    GameFolderPlan plan;
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    ASSERT_TRUE(writeGameFolder(root / "game", plan));
    EXPECT_EQ(restartedFrom(start, false, [&] { fs::remove_all(start + "/game"); }), 0);
    EXPECT_EQ(fileText(start + "/marker"), "/\nnot kept");
    const std::string errors = fileText(start + "/errors.txt");
    EXPECT_NE(errors.find(" " + start + "/game\n"), std::string::npos) << errors;
    EXPECT_EQ(errors.find(" .\n"), std::string::npos) << errors;
}
}  // namespace
