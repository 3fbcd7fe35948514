/*
 * Checks how Game.ini text becomes settings, first through the pure parser and then through real
 * files. parseGameIniText returns all values in one struct, while readGameIni hands five of them
 * out through pointers and puts others, such as the proxy, F12 flag and display number, into
 * globals. writeGameIni takes two values as arguments and draws others from those globals. The
 * file tests point g_exeFolder at their own folder before any read or write and put the shared
 * globals back at the end.
 */
#include "app/game_ini.h"

#include <gtest/gtest.h>

#include <string>

#include "base/shared_globals.h"
#include "base/main_globals.h"
#include "data/scratch_folder.h"
#include "platform/files/files.h"
#include "uitext/ui_text.h"

namespace {

// An absent key does not simply mean zero: window mode, screenshots, F12 reset and clipboard use
// start at 1, and sound at 3.
TEST(GameIni, MissingOrEmptyTextGivesDefaults) {
    const GameIniValues v = parseGameIniText("");
    EXPECT_EQ(v.start, 0);
    EXPECT_EQ(v.softModeFlag, 0);
    EXPECT_EQ(v.windowModeFlag, 1);
    EXPECT_EQ(v.soundSwitch, 3);
    EXPECT_EQ(v.frameSkip, 0);
    EXPECT_EQ(v.proxy, "");
    EXPECT_EQ(v.screenShotFlag, 1);
    EXPECT_EQ(v.f12Reset, 1);
    EXPECT_EQ(v.displayNumber, 0);
    EXPECT_EQ(v.clipboardUse, 1);
    EXPECT_EQ(v.selectedTextToClipboardF2, 0);
}

// Each key has its own reading width. SoftModeFlag=12 gives 1 because one character is taken,
// while WindowModeFlag takes two so that -1 fits. A key that is present without a number, as in
// FrameSkip=x, gives 0.
TEST(GameIni, ValuesAreReadWithTheirWidths) {
    const GameIniValues v = parseGameIniText(
        "Start = 1\r\nSoftModeFlag=12\r\nWindowModeFlag=-1\r\nSEandBGM=2  # comment\r\nFrameSkip=x\r\n"
        "Display_Number=12\r\nDisplay_Number=3\r\nProxy=proxy.example\r\nProxyPort=8080\r\n"
        "Start=5\r\nF12_Reset=0\r\n");
    EXPECT_EQ(v.start, 1);            // blanks are removed first; the first occurrence counts
    EXPECT_EQ(v.softModeFlag, 1);     // one character only
    EXPECT_EQ(v.windowModeFlag, -1);  // two characters
    EXPECT_EQ(v.soundSwitch, 2);
    EXPECT_EQ(v.frameSkip, 0);  // not a number
    EXPECT_EQ(v.displayNumber, 1);
    EXPECT_EQ(v.proxy, "proxy.example");
    EXPECT_EQ(v.proxyPort, "8080");
    EXPECT_EQ(v.f12Reset, 0);
}

// A value may end at a bare line feed, at a carriage return or at the end of the text, and no
// character of it may be lost in any of the three.
TEST(GameIni, ProxyKeepsItsLastCharacterWithoutCarriageReturn) {
    EXPECT_EQ(parseGameIniText("Proxy=host\nProxyPort=81\n").proxy, "host");
    EXPECT_EQ(parseGameIniText("ProxyPort=81").proxyPort, "81");
    EXPECT_EQ(parseGameIniText("Proxy=\r\n").proxy, "");
    // "Proxy=" inside "ProxyPort=" is not a match for the host.
    EXPECT_EQ(parseGameIniText("ProxyPort=81\r\n").proxy, "");
}

TEST(GameIni, OnlyTheFirst4999BytesOfTheFileAreRead) {
    ScratchFolder folder;
    const std::string savedFolder = g_exeFolder;
    g_exeFolder = folder.path() + "/";
    // Blanks are removed only after the cut, so they count towards the limit.
    struct Case {
        // Number of blanks put before the line, which places its last characters just before or
        // after byte 4999.
        size_t padding;
        const char* line;
        int start, f12Reset;
    };
    const Case cases[] = {
        {4991, "Start=42", 42, 1},    // ends at byte 4999
        {4992, "Start=42", 4, 1},     // the last digit is cut off
        {4989, "F12_Reset=1", 0, 0},  // the key is there, its value is cut off
        {4990, "F12_Reset=0", 0, 1},  // "=" is cut off: the key is absent
    };
    for (const Case& c : cases) {
        // The Display_Number line starts past the limit in every case, so the display number must
        // stay at its default of 0.
        const std::string text = std::string(c.padding, ' ') + c.line + "\r\nDisplay_Number=2\r\n";
        ASSERT_TRUE(platform::writeFileInGameFolder(folder / "Game.ini", text));
        int start = -1;
        // Null pointers leave out the values this test does not need; the F12 flag and display
        // number arrive through globals.
        readGameIni(&start, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(start, c.start) << c.padding << " blanks, " << c.line;
        // The default of 1 holds only while the key with its "=" is absent; once "F12_Reset=" is
        // found, an empty value reads as 0.
        EXPECT_EQ(g_f12ResetFlag, c.f12Reset) << c.padding << " blanks, " << c.line;
        EXPECT_EQ(g_displayNumber, 0) << c.padding << " blanks, " << c.line;
    }
    // The text ends at a zero byte.
    std::string text = "Start=1\r\n";
    // Appended as a single character, because a string literal would be cut at its own zero byte.
    text += '\0';
    text += "Display_Number=2\r\n";
    ASSERT_TRUE(platform::writeFileInGameFolder(folder / "Game.ini", text));
    int start = 0;
    readGameIni(&start, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(g_displayNumber, 0);
    g_f12ResetFlag = 1;
    g_exeFolder = savedFolder;
}

TEST(GameIni, WriteThenReadRoundTripsWithCrLf) {
    ScratchFolder folder;
    const std::string savedFolder = g_exeFolder;
    g_exeFolder = folder.path() + "/";
    const int savedLanguage = g_uiLanguage;
    // The explanatory notes written into the file follow the interface language, and the text
    // expected below is the English one.
    setUiLanguage(1);
    g_proxyHost = "p.example";
    g_proxyPort = "3128";
    g_isWindowed = 0;
    g_soundSwitch = 2;
    g_displayNumber = 2;
    // The arguments are the start value and the frame skip, which come back below as 1 and 2.
    ASSERT_TRUE(writeGameIni(1, 2));

    std::string bytes;
    ASSERT_TRUE(platform::readFile(folder / "Game.ini", bytes));
    EXPECT_NE(bytes.find("Start=1\r\nSoftModeFlag=0\r\nWindowModeFlag=0\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("SEandBGM=2  # 0:No Sound 1:Only SE 2:Only BGM 3:SE+BGM ON\r\n"), std::string::npos);
    EXPECT_EQ(bytes.find("\n\n"), std::string::npos);

    // Cleared so that the values checked after the read can only have come from the file.
    g_proxyHost.clear();
    g_proxyPort.clear();
    g_displayNumber = 0;
    // -5 is none of the expected results, so a value the read left untouched would show.
    int start = -5, soft = -5, window = -5, sound = -5, skip = -5;
    readGameIni(&start, &soft, &window, &sound, &skip);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(soft, 0);
    EXPECT_EQ(window, 0);
    EXPECT_EQ(sound, 2);
    EXPECT_EQ(skip, 2);
    EXPECT_EQ(g_proxyHost, "p.example");
    EXPECT_EQ(g_proxyPort, "3128");
    EXPECT_EQ(g_displayNumber, 2);

    g_isWindowed = 1;
    g_soundSwitch = 3;
    g_displayNumber = 0;
    g_proxyHost.clear();
    g_proxyPort.clear();
    setUiLanguage(savedLanguage);
    g_exeFolder = savedFolder;
}

// A failed write returns false and shows a message box in the current language, which goes to
// stderr when headless. Reading from the same missing folder is no error and gives the defaults.
TEST(GameIni, UnwritableFileIsReportedAsFailure) {
    const std::string savedFolder = g_exeFolder;
    g_exeFolder = "/nonexistent-quorvel-folder/";
    const int savedLanguage = g_uiLanguage;
    struct Case {
        int language;
        const char* box;  // as a headless message box prints it
    };
    const Case cases[] = {
        {0, "[書き込みエラー] Game.iniに書き込めませんでした。\nアクセス権限などをご確認下さい。\n"},
        {1, "[Writing Error] Could not write to Game.ini.\nPlease check the access permissions.\n"},
    };
    for (const Case& c : cases) {
        setUiLanguage(c.language);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(writeGameIni(0, 0));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.box);
    }
    setUiLanguage(savedLanguage);
    // Starts at -1 so that the 0 below proves the default was stored.
    int start = -1;
    readGameIni(&start, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(start, 0);
    g_exeFolder = savedFolder;
}

}  // namespace
