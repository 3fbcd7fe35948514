#include "app/main_routine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/game_ini.h"
#include "base/main_globals.h"
#include "data/archive_format.h"
#include "data/data_location.h"
#include "data/game_settings.h"
#include "data/scratch_folder.h"
#include "platform/files/files.h"
#include "platform/window.h"
#include "support/archive_builder.h"
#include "support/deep_folder.h"
#include "support/event_builder.h"
#include "support/runtime_harness.h"
#include "uitext/ui_text.h"

namespace {

TEST(CommandLine, TokensAreSplitAndLimited) {
    std::string line;
    for (int i = 0; i < 60; ++i) line.append("t").append(std::to_string(i)).append("  \t");
    const std::vector<std::string> tokens = splitCommandLine(line + std::string(300, 'x'));
    ASSERT_EQ(tokens.size(), 50u);
    EXPECT_EQ(tokens[0], "t0");
    EXPECT_EQ(splitCommandLine(std::string(300, 'y'))[0].size(), 255u);
    EXPECT_TRUE(splitCommandLine("   ").empty());
}

TEST(CommandLine, TestPlayAndDataFolderPrefix) {
    struct Case {
        std::string line;
        int testPlay;
        std::string prefix;
    };
    const std::string saved = DataFolderPrefix;
    std::string many;
    for (int i = 0; i < 40; ++i) many += "x ";
    for (const Case& c :
         {Case{"-f MyData Test_Of_Main", 1, "MyData/"}, Case{"-F MyData", 0, "Data/"},
          Case{"test_of_main", 0, "Data/"}, Case{"Test_Of_Main -f", 1, "Data/"},
          Case{"-f Test_Of_Main", 0, "Test_Of_Main/"}, Case{many + "Test_Of_Main", 0, "Data/"}}) {
        g_isTestPlay = 0;
        DataFolderPrefix = "Data/";
        applyCommandLine(c.line);
        EXPECT_EQ(g_isTestPlay, c.testPlay) << c.line;
        EXPECT_EQ(DataFolderPrefix, c.prefix) << c.line;
    }
    EXPECT_TRUE(commandLineAsksForDebugWindow("a Use_Debug_Window"));
    EXPECT_FALSE(commandLineAsksForDebugWindow(many + "Use_Debug_Window"));
    g_isTestPlay = 0;
    DataFolderPrefix = saved;
}

TEST(ScreenSize, DoubleSizeAndSnapping) {
    struct Case {
        int w, h;
        bool snap;
        int width, height, scale;
    };
    for (Case c : {Case{320, 240, false, 640, 480, 2}, Case{1000, 700, true, 960, 720, 1},
                   Case{330, 250, true, 640, 480, 2}, Case{800, 600, false, 800, 600, 1},
                   Case{851, 480, true, 848, 480, 1}, Case{1000, 700, false, 1000, 700, 1},
                   Case{0, 0, false, 640, 480, 1}}) {
        const ScreenChoice s = chooseScreenSize(c.w, c.h, c.snap);
        EXPECT_EQ(s.width, c.width) << c.w << "x" << c.h;
        EXPECT_EQ(s.height, c.height) << c.w << "x" << c.h;
        EXPECT_EQ(s.scale, c.scale) << c.w << "x" << c.h;
    }
}

TEST(WindowCaption, TitleAndStartUpGauge) {
    const GameSettings savedSettings = g_gameSettings;
    const int savedLanguage = g_uiLanguage;
    const int savedSoftMode = g_softModeFlag;
    g_uiLanguage = 0;
    g_gameSettings.texts[0] = "My Game";
    g_gameSettings.texts[8] = " Ver.2";
    struct Case {
        int step;
        int softMode;
        std::string caption;
    };
    for (const Case& c : {Case{-1, 1, "My Game Ver.2　 　 F4:画面変更 / F8:情報変更"},
                          Case{0, 0, "起動中です、初期化処理を行っています □ □ □ □   "},
                          Case{3, 1, "起動中です、初期化処理を行っています ■ ■ ■ □   【ソフトウェアモード】"},
                          Case{4, 0, "起動中です、初期化処理を行っています ■ ■ ■ ■   "}}) {
        g_softModeFlag = c.softMode;
        updateWindowCaption(c.step);
        EXPECT_EQ(platform::windowCaption(), c.caption) << c.step;
    }
    g_gameSettings = savedSettings;
    g_uiLanguage = savedLanguage;
    g_softModeFlag = savedSoftMode;
}

struct ProgramEnd {
    int status = -1;
    std::string output;
};

// Runs the program headless with the game folder argument (none when empty) from the current folder
// that `enter` leads to (a chain of folders below base, entered one at a time). A guard (SIGALRM after
// two minutes) ends a program that never does.
ProgramEnd runProgramFrom(const std::string& base, const std::string& enter, const std::string& argument) {
    const std::string outputPath = base + "/program-output.txt";
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || chdir(base.c_str()) != 0) _exit(99);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        for (size_t start = 0; start < enter.size();) {
            size_t slash = enter.find('/', start);
            if (slash == std::string::npos) slash = enter.size();
            if (slash > start && chdir(enter.substr(start, slash - start).c_str()) != 0) _exit(98);
            start = slash + 1;
        }
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("QUORVEL_FRAMES", "1", 1);
        setenv("LC_ALL", "en_US.UTF-8", 1);
        alarm(120);
        if (argument.empty()) {
            execl(QUORVEL_PROGRAM, QUORVEL_PROGRAM, static_cast<char*>(nullptr));
        } else {
            execl(QUORVEL_PROGRAM, QUORVEL_PROGRAM, argument.c_str(), static_cast<char*>(nullptr));
        }
        _exit(97);
    }
    ProgramEnd end;
    if (child < 0 || waitpid(child, &end.status, 0) != child) return end;
    std::ifstream in(outputPath);
    end.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return end;
}

// A first argument that names no folder and is no token of the command line was meant as the game
// folder: the program says that it does not exist and which folder it plays instead, before start-up
// reports the data missing there. A token as the first argument gives no such note.
TEST(GameFolder, OneThatDoesNotExistIsNamed) {
    ScratchFolder base;
    struct Case {
        const char* argument;
        bool noted;
    };
    for (const Case c : {Case{"no-such-game", true}, Case{"Test_Of_Main", false}}) {
        const ProgramEnd end = runProgramFrom(base.path(), "", c.argument);
        ASSERT_TRUE(WIFEXITED(end.status)) << c.argument << "\n" << end.output;
        EXPECT_EQ(WEXITSTATUS(end.status), 1) << c.argument << "\n" << end.output;  // no game data here
        const std::string note =
            std::string("there is no folder \"") + c.argument + "\"; the current folder \"" + base.path();
        EXPECT_EQ(end.output.find(note) != std::string::npos, c.noted) << c.argument << "\n" << end.output;
    }
    EXPECT_EQ(missingGameFolderNote("-f", "/x/"), "");
    EXPECT_EQ(missingGameFolderNote("Use_Debug_Window", "/x/"), "");
}

// A game folder that cannot be entered or read stops start-up with a message that names it, whether it
// is given on the command line or is the current folder: never with a message about a data file that
// was looked for in the wrong place, and never with the whole file system taken for the game folder.
TEST(GameFolder, OneThatCannotBeEnteredOrReadIsNamed) {
    ScratchFolder base;
    // A folder whose path (over 5,000 bytes) is longer than any path the system opens.
    const DeepFolder overLong(base.path(), 5000);
    const std::string longFolder = overLong.path();
    ASSERT_FALSE(longFolder.empty());
    const std::string relativeLong = overLong.relativeToBase();
    struct Case {
        const char* what;
        std::string enter, argument, named;
    };
    std::vector<Case> cases = {
        {"an over-long path as the argument", "", longFolder, longFolder},
        {"an over-long current folder", relativeLong, "", longFolder},
    };
    // Permissions do not hold back the superuser.
    if (geteuid() != 0) {
        ASSERT_EQ(mkdir((base / "unreadable").c_str(), 0300), 0);
        ASSERT_EQ(mkdir((base / "closed").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((base / "closed/game").c_str(), 0700), 0);
        ASSERT_EQ(chmod((base / "closed").c_str(), 0600), 0);
        cases.push_back({"a folder that cannot be listed", "", base / "unreadable", base / "unreadable"});
        cases.push_back({"a folder that cannot be entered", "", base / "closed/game", base / "closed/game"});
    }
    for (const Case& c : cases) {
        const ProgramEnd end = runProgramFrom(base.path(), c.enter, c.argument);
        ASSERT_TRUE(WIFEXITED(end.status)) << c.what << "\n" << end.output;
        EXPECT_EQ(WEXITSTATUS(end.status), 1) << c.what << "\n" << end.output;
        EXPECT_NE(end.output.find("The following game folder cannot be entered or read"), std::string::npos)
            << c.what << "\n"
            << end.output;
        EXPECT_NE(end.output.find(c.named), std::string::npos) << c.what << "\n" << end.output;
        EXPECT_EQ(end.output.find("SysDataBase"), std::string::npos) << c.what << "\n" << end.output;
    }
    chmod((base / "closed").c_str(), 0700);
}

// A folder may hold "\" in its name: a game folder whose path holds one starts and plays, given by its
// path or entered and given as ".", its data loose or packed. Its opening event writes a text file and
// a save, and reads the text file back in another letter case.
TEST(GameFolder, OneWhosePathHoldsABackslashPlays) {
    ScratchFolder base;
    const std::string game = base / "back\\slash";
    EventListBuilder opening;
    opening.add(122, {3000000, 0, 0}, {"played"});
    opening.add(122, {3000000, 0x600, 0}, {"Notes\\Played.txt"});  // written to a file
    opening.add(122, {3000001, 0x500, 0}, {"notes/PLAYED.TXT"});   // read back
    opening.add(122, {3000001, 0x600, 0}, {"read.txt"});
    opening.add(220, {0, 1});  // save, slot 1
    opening.add(121, {2000000, 1, 0, 0});
    GameFolderPlan plan;
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    ASSERT_TRUE(writeGameFolder(game, plan));
    struct Case {
        const char* what;
        std::string enter, argument;
        bool packed;
    } cases[] = {
        {"the folder's path as the argument", "", game, false},
        {"\".\" from inside it", "back\\slash", ".", false},
        {"\".\" from inside it, packed", "back\\slash", ".", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.packed) {
            ArchiveBuildOptions options;
            const std::string key = builtInArchiveKeyText(ArchiveKindProgram0);
            options.keyText = key.c_str();
            ASSERT_TRUE(writeArchiveFromFolder(game + "/Data", game + "/Data.zelk", options));
            std::filesystem::remove_all(game + "/Data");
            ASSERT_TRUE(writeBytesToFile(game + "/Game.zelk", buildArchiveInfoFile("", 0, 9)));
        }
        for (const char* written : {"Notes", "read.txt", "Save"})
            std::filesystem::remove_all(game + "/" + written);
        const ProgramEnd end = runProgramFrom(base.path(), c.enter, c.argument);
        ASSERT_TRUE(WIFEXITED(end.status)) << end.output;
        EXPECT_EQ(WEXITSTATUS(end.status), 0) << end.output;
        std::ifstream in(game + "/read.txt");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "played");
        EXPECT_TRUE(std::filesystem::is_regular_file(game + "/Save/SaveData01.sav"));
    }
}

}  // namespace
