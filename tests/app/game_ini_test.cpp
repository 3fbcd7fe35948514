#include "app/game_ini.h"

#include <gtest/gtest.h>

#include <string>

#include "app/global_objects.h"
#include "app/main_globals.h"
#include "data/scratch_folder.h"
#include "platform/files.h"
#include "uitext/ui_text.h"

namespace {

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

TEST(GameIni, ProxyKeepsItsLastCharacterWithoutCarriageReturn) {
    EXPECT_EQ(parseGameIniText("Proxy=host\nProxyPort=81\n").proxy, "host");
    EXPECT_EQ(parseGameIniText("ProxyPort=81").proxyPort, "81");
    EXPECT_EQ(parseGameIniText("Proxy=\r\n").proxy, "");
    // "Proxy=" inside "ProxyPort=" is not a match for the host.
    EXPECT_EQ(parseGameIniText("ProxyPort=81\r\n").proxy, "");
}

TEST(GameIni, WriteThenReadRoundTripsWithCrLf) {
    ScratchFolder folder;
    const std::string savedFolder = g_exeFolder;
    g_exeFolder = folder.path() + "/";
    const int savedLanguage = g_uiLanguage;
    setUiLanguage(1);
    g_proxyHost = "p.example";
    g_proxyPort = "3128";
    g_isWindowed = 0;
    g_soundSwitch = 2;
    g_displayNumber = 2;
    ASSERT_TRUE(writeGameIni(1, 2));

    std::string bytes;
    ASSERT_TRUE(platform::readFile(folder / "Game.ini", bytes));
    EXPECT_NE(bytes.find("Start=1\r\nSoftModeFlag=0\r\nWindowModeFlag=0\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("SEandBGM=2  # 0:No Sound 1:Only SE 2:Only BGM 3:SE+BGM ON\r\n"), std::string::npos);
    EXPECT_EQ(bytes.find("\n\n"), std::string::npos);

    g_proxyHost.clear();
    g_proxyPort.clear();
    g_displayNumber = 0;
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

TEST(GameIni, UnwritableFileIsReportedAsFailure) {
    const std::string savedFolder = g_exeFolder;
    g_exeFolder = "/nonexistent-quorvel-folder/";
    EXPECT_FALSE(writeGameIni(0, 0));
    int start = -1;
    readGameIni(&start, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(start, 0);
    g_exeFolder = savedFolder;
}

}  // namespace
