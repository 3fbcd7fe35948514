#include "app/main_routine.h"

#include <gtest/gtest.h>

#include <string>

#include "app/game_ini.h"
#include "base/main_globals.h"
#include "data/game_settings.h"
#include "platform/window.h"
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

}  // namespace
