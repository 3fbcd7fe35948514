// A game folder whose own path comes near the system's limit on a path (4,096 bytes) plays like any
// other once it has started: the paths of the files below it are longer than the system takes, so
// every file is looked up from the game folder itself. Run with the kernel's confined walk and with
// the component walk that stands in for it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "data/scratch_folder.h"
#include "platform/files/files.h"
#include "platform/fonts/fonts.h"
#include "state/variable_store.h"
#include "support/deep_folder.h"
#include "support/event_builder.h"
#include "support/font_fixtures.h"
#include "support/report_test_support.h"
#include "support/runtime_harness.h"

namespace {

constexpr int32_t kVar = 2000000;     // normal variable 0
constexpr int32_t kString = 3000000;  // string variable 0
constexpr int32_t StringOperation(int operation) {
    return operation << 8;  // the source is the command's own text
}

// Runs the step with the folder as the current folder, so that the files below it are reached by
// their short paths relative to it; false when the folder cannot be entered.
bool insideFolder(const std::string& folder, const std::function<void()>& step) {
    const std::filesystem::path previous = std::filesystem::current_path();
    if (chdir(folder.c_str()) != 0) return false;
    step();
    std::filesystem::current_path(previous);
    return true;
}

// The opening reads "Data/Text/Note.txt" (S1), asks whether it exists under another letter case (S2),
// writes it under a third (S3's text) and reads it back (S4), saves to slot 1 with V4 = 44 and sets
// V4 = 45. A second event loads slot 1 while V12 is 1.
GameFolderPlan notesGame() {
    EventListBuilder opening;
    opening.add(121, {kVar, 1, 0, 0});  // the save holds the opening as done
    opening.add(122, {kString + 1, StringOperation(5), 0}, {"Data/Text/Note.txt"});
    opening.add(122, {kString + 2, StringOperation(5), 0}, {"<<GET_FILE_EXIST>>data/text/NOTE.txt"});
    opening.add(122, {kString + 3, StringOperation(0), 0}, {"rewritten"});
    opening.add(122, {kString + 3, StringOperation(6), 0}, {"DATA/TEXT/note.TXT"});
    opening.add(122, {kString + 4, StringOperation(5), 0}, {"Data/Text/Note.txt"});
    opening.add(121, {kVar + 4, 44, 0, 0});
    opening.add(220, {0, 1});  // save, slot 1
    opening.add(121, {kVar + 4, 45, 0, 0});
    GameFolderPlan plan;
    plan.commonEvents = {autoStartCommonEvent(opening.build()), loadSlotWhileVariableIsOne(kVar + 12, 1)};
    return plan;
}

// The names in the folder (relative to the current folder) that equal the name apart from letter case.
std::vector<std::string> namesLike(const std::string& folder, const std::string& name) {
    auto lower = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string entryName = entry.path().filename().string();
        if (lower(entryName) == lower(name)) names.push_back(entryName);
    }
    return names;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LongGameFolder : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { platform::useRealPathContainmentForTests(GetParam()); }
    void TearDown() override { platform::useRealPathContainmentForTests(false); }
};

TEST_P(LongGameFolder, ReadsTestsWritesSavesAndLoadsRunAfterRun) {
    ScratchFolder base;
    const DeepFolder game(base.path(), 4090);
    ASSERT_EQ(game.path().size(), 4090u);
    const std::string font = gameFontFileBytes();
    ASSERT_FALSE(font.empty());
    ASSERT_TRUE(insideFolder(game.path(), [&] {
        ASSERT_TRUE(writeGameFolder(".", notesGame()));
        std::filesystem::create_directory("Data/Text");
        std::ofstream("Data/Text/Note.txt", std::ios::binary) << "note";
        std::ofstream("Data/game.ttf", std::ios::binary) << font;
    }));

    ReportCapture capture;
    // The second run finds what the first wrote: the note rewritten, and a save to replace.
    for (const char* noteAtStart : {"note", "rewritten"}) {
        SCOPED_TRACE(noteAtStart);
        RuntimeHarness harness;
        ASSERT_EQ(harness.start(game.path()), 0);
        harness.stepFrames(3);
        EXPECT_EQ(harness.text(kString + 1), noteAtStart);
        EXPECT_EQ(harness.text(kString + 2), "1");
        EXPECT_EQ(harness.text(kString + 4), "rewritten");
        EXPECT_EQ(harness.number(kVar + 4), 45);
        // The write went into the file that was there, under its own name.
        EXPECT_TRUE(insideFolder(game.path(), [] {
            EXPECT_EQ(namesLike("Data/Text", "note.txt"), std::vector<std::string>{"Note.txt"});
            EXPECT_EQ(fileText("Data/Text/Note.txt"), "rewritten");
            EXPECT_TRUE(std::filesystem::is_regular_file("Save/SaveData01.sav"));
        }));
        // The game's own font is drawn from the game folder.
        platform::FontInfo info;
        EXPECT_TRUE(platform::fontInfo(
            platform::createFont(kGameFontFamily, 20, 6, platform::FontAntialiased, 0), &info));
        EXPECT_EQ(info.family, kGameFontFamily);

        g_variableStore.setNumber(kVar + 12, 1);
        harness.stepFrames(3);
        EXPECT_EQ(harness.number(kVar + 4), 44);
        EXPECT_TRUE(capture.reports().empty()) << capture.reports().front();
        harness.stop();
    }
}

INSTANTIATE_TEST_SUITE_P(KernelWalkAndRealPathCheck, LongGameFolder, ::testing::Bool());

}  // namespace
