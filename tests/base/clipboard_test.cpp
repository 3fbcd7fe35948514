// Text from game data for the clipboard: a text longer than the clipboard takes is cut at a character
// boundary, and the cut is written to the error log as one line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/error_report.h"
#include "base/file_helpers.h"
#include "platform/clipboard.h"
#include "platform/window.h"

namespace {

std::vector<std::string>& loggedLines() {
    static std::vector<std::string> lines;
    return lines;
}

class ClipboardCopy : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(platform::startUp(), 0);
        loggedLines().clear();
        previous_ = installErrorReport(
            {nullptr, nullptr, [](const std::string& line) { loggedLines().push_back(line); }});
    }
    void TearDown() override {
        installErrorReport(previous_);
        platform::shutDown();
    }
    ErrorReportEntry previous_{};
};

TEST_F(ClipboardCopy, ALongTextIsCutAtACharacterBoundaryWithOneLogLine) {
    const size_t limit = platform::clipboardTextLimit();
    // Three-byte characters: the bound (2^20, one more than a multiple of 3) falls after the first byte
    // of one.
    std::string text;
    while (text.size() < limit + 10) text += "\xE3\x81\x82";
    ASSERT_EQ(limit % 3, 1u);
    EXPECT_TRUE(copyTextToClipboard(text));
    const std::string copied = platform::clipboardText();
    ASSERT_EQ(copied.size(), limit - 1);
    EXPECT_EQ(copied, text.substr(0, limit - 1));
    ASSERT_EQ(loggedLines().size(), 1u);
    EXPECT_NE(loggedLines()[0].find(std::to_string(limit - 1)), std::string::npos) << loggedLines()[0];

    // A text the clipboard takes whole is copied as it is, without a log line.
    loggedLines().clear();
    const std::string fits = text.substr(0, limit - 1) + "z";
    EXPECT_TRUE(copyTextToClipboard(fits));
    EXPECT_EQ(platform::clipboardText(), fits);
    EXPECT_TRUE(loggedLines().empty());
}

}  // namespace
