/*
 * Checks the locale decision, the memory and disk figures, the parsing of proc text and the
 * headless message box. The locale rule is tested twice: first as a function of three given
 * values, then through the process environment, where one variable is enough because LC_ALL
 * outranks the others. Figures that vary by machine are only held to be positive.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/message_box.h"
#include "platform/system_info.h"

TEST(PlatformSystemInfo, JapaneseLocaleFromEnvironmentValues) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        bool japanese;
    };
    // The last row is one character short of "ja", so a match on the first letter alone would fail
    // it.
    const Case cases[] = {
        {nullptr, nullptr, "ja_JP.UTF-8", true},
        {nullptr, nullptr, "en_US.UTF-8", false},
        {"C", nullptr, "ja_JP.UTF-8", false},            // LC_ALL wins
        {"", "ja_JP.eucJP", "en_GB.UTF-8", true},        // empty counts as unset
        {nullptr, "de_DE.UTF-8", "ja_JP.UTF-8", false},  // LC_MESSAGES before LANG
        {"ja", nullptr, nullptr, true},
        {nullptr, nullptr, nullptr, false},
        {nullptr, nullptr, "j", false},
    };
    // Null values print as "-", since a null char pointer must not be streamed.
    for (const Case& c : cases)
        EXPECT_EQ(platform::isJapaneseLocaleFrom(c.lcAll, c.lcMessages, c.lang), c.japanese)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
            << (c.lang ? c.lang : "-");
}

TEST(PlatformSystemInfo, ReadsTheProcessEnvironment) {
    const char* saved = std::getenv("LC_ALL");
    // Copied because setenv may invalidate the pointer getenv returned; afterwards `saved` only
    // tells whether the variable existed.
    std::string savedValue = saved ? saved : "";
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_TRUE(platform::isJapaneseLocale());
    setenv("LC_ALL", "en_US.UTF-8", 1);
    EXPECT_FALSE(platform::isJapaneseLocale());
    if (saved)
        setenv("LC_ALL", savedValue.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST(PlatformSystemInfo, MemoryAndDiskFiguresArePositive) {
    EXPECT_GT(platform::processWorkingSetBytes(), 0);
    EXPECT_GT(platform::availableMemoryBytes(), 0);
    EXPECT_GT(platform::availableDiskBytes("/"), 0);
    EXPECT_EQ(platform::availableDiskBytes("/no/such/folder/anywhere"), -1);
}

TEST(PlatformSystemInfo, ProcFieldParsing) {
    // VmRSSX stands before VmRSS, so a prefix match would give 1 instead of 2048.
    const std::string status = "Name:\tx\nVmRSSX:\t1 kB\nVmRSS:\t   2048 kB\nBroken:\tkB\n";
    EXPECT_EQ(platform::procKilobytesField(status, "VmRSS"), 2048);
    EXPECT_EQ(platform::procKilobytesField(status, "Broken"), -1);
    EXPECT_EQ(platform::procKilobytesField(status, "Missing"), -1);
}

TEST(PlatformMessageBox, HeadlessBoxGoesToStderrAndAnswersOk) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // "\r\n" becomes one line break, not two.
    EXPECT_EQ(platform::messageBoxDisplayText("a\r\nb\rc\nd"), "a\nb\nc\nd");
    testing::internal::CaptureStderr();
    platform::MessageBoxAnswer answer =
        platform::showMessageBox("Error!", "line1\r\nline2", platform::MessageBoxButtons::OkCancel);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, platform::MessageBoxAnswer::Ok);
    EXPECT_NE(printed.find("Error!"), std::string::npos);
    EXPECT_NE(printed.find("line1\nline2"), std::string::npos);
}
