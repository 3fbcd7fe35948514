// The longest names a Windows-made game gives its files: each of the game's writers (the string
// command's file write, the database CSV export, a save to a named file) writes a name of 250 bytes (82
// Japanese characters and ".txt"), and refuses one longer than a folder takes (or, for a save, than a
// save's name may be) with its own message.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "data/scratch_folder.h"
#include "platform/files/files.h"
#include "support/event_builder.h"
#include "support/report_test_support.h"
#include "support/runtime_harness.h"

namespace {

constexpr int32_t kString = 3000000;  // string variable 0

// Japanese characters ("メ") padded with "x" before ".txt", the given number of bytes in all.
std::string japaneseName(size_t bytes) {
    std::string name;
    while (name.size() + 3 + 4 <= bytes) name += "\xE3\x83\xA1";
    name.append(bytes - 4 - name.size(), 'x');
    return name + ".txt";
}

TEST(LongFileNames, EveryWriterTakesA250ByteNameAndReportsOneTooLong) {
    struct Writer {
        const char* folder;
        std::function<void(EventListBuilder&, const std::string& path)> add;
        const char* starts;   // the written file's first bytes
        const char* message;  // the report of a name too long
    };
    const Writer writers[] = {
        {"Text/",
         [](EventListBuilder& list, const std::string& path) {
             list.add(122, {kString, 0x600, 0}, {path});  // string variable 0 written to the file
         },
         "written", "ファイルを出力できませんでした"},
        {"Csv/",
         [](EventListBuilder& list, const std::string& path) {
             list.add(251, {0, 0, 0, 0x1000, 1}, {path});  // row 0 of type 0 exported
         },
         "\xEF\xBB\xBF", "書き込めませんでした"},
        {"",  // a save's name, its folders included, is at most 255 bytes
         [](EventListBuilder& list, const std::string& path) {
             list.add(122, {kString + 1, 0, 0}, {path});
             list.add(220, {0, kString + 1});  // a save to the file named by string variable 1
         },
         "", "セーブデータが保存できませんでした"},
    };
    const std::string fits = japaneseName(250);
    const std::string tooLong = japaneseName(256);
    ASSERT_EQ(fits.size(), 250u);
    EventListBuilder opening;
    opening.add(122, {kString, 0, 0}, {"written"});
    for (const Writer& writer : writers) {
        writer.add(opening, writer.folder + fits);
        writer.add(opening, writer.folder + tooLong);
    }
    opening.add(121, {2000000, 1, 0, 0});  // variable 0 := 1 ends the opening event
    GameFolderPlan plan;
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    ScratchFolder game;
    ASSERT_TRUE(writeGameFolder(game.path(), plan));
    ReportCapture capture;
    RuntimeHarness harness;
    ASSERT_EQ(harness.start(game.path()), 0);
    harness.stepFrames(3);
    harness.stop();

    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.folder);
        std::string bytes;
        EXPECT_TRUE(platform::readFile(game / (writer.folder + fits), bytes));
        EXPECT_TRUE(bytes.starts_with(writer.starts));
        EXPECT_GT(bytes.size(), 3u);
        int reported = 0;
        for (const std::string& report : ReportCapture::reports())
            reported += report.find(writer.message) != std::string::npos;
        EXPECT_EQ(reported, 1);
    }
    // No temporary file is left anywhere.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(game.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    EXPECT_EQ(ReportCapture::reports().size(), 3u);
}

}  // namespace
