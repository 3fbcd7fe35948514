// Files that game data names are read through the file layer only inside the game folder: a symbolic
// link (or a name) that leads out is refused with the program's refusal report and counts as missing,
// while links that stay inside keep working. Both ways of confining are run: the kernel's walk and the
// component walk that stands in for it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/error_report.h"
#include "data/data_byte_source.h"
#include "data/file_layer.h"
#include "data/scratch_folder.h"
#include "platform/files/files.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string>& refusals() {
    static std::vector<std::string> list;
    return list;
}

void captureReport(bool, std::string part1, std::string part2, std::string) {
    if (part1 == gameFolderRefusalText()) refusals().push_back(part2);
}
std::string noLocation() {
    return std::string();
}

class GameFolderReads : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        platform::useRealPathContainmentForTests(GetParam());
        previousReport_ = installErrorReport(ErrorReportEntry{captureReport, noLocation});
        refusals().clear();
        std::string pattern = (fs::temp_directory_path() / "quorvel_outside_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        outside_ = pattern;
        std::ofstream(outside_ / "secret.txt") << "secret";
        game_.write("Data/Picture/in.png", "inside");
        fs::create_symlink("in.png", game_ / "Data/Picture/linkin.png");
        fs::create_symlink("Picture", game_ / "Data/PictureAlias");
        fs::create_symlink("/etc/passwd", game_ / "Data/Picture/passwd.png");
        fs::create_symlink(outside_ / "secret.txt", game_ / "Data/Picture/secret.png");
        fs::create_symlink(outside_, game_ / "Data/Out");
    }
    void TearDown() override {
        platform::useRealPathContainmentForTests(false);
        installErrorReport(previousReport_);
        fs::remove_all(outside_);
    }

    ScratchFolder game_;
    fs::path outside_;
    ErrorReportEntry previousReport_{};
};

TEST_P(GameFolderReads, LinksOutAreRefusedAndLinksInsideWork) {
    struct Case {
        std::string path;
        bool inside;
    };
    const std::vector<Case> cases = {
        {"Data/Picture/in.png", true},
        {"Data/Picture/linkin.png", true},
        {"Data/PictureAlias/in.png", true},
        {"data/picturealias/IN.PNG", true},
        {game_ / "Data/Picture/in.png", true},
        {"Data/Picture/passwd.png", false},
        {"Data/Picture/secret.png", false},
        {"Data/Out/secret.txt", false},
        {"data/out/SECRET.TXT", false},
        {"Data/../../" + outside_.filename().string() + "/secret.txt", false},
        {(outside_ / "secret.txt").string(), false},
    };
    for (const Case& c : cases) {
        refusals().clear();
        std::string bytes = "old";
        const WholeFileRead read = readWholeDataFile(c.path.c_str(), bytes, 1000);
        EXPECT_EQ(read, c.inside ? WholeFileRead::Done : WholeFileRead::Missing) << c.path;
        EXPECT_EQ(bytes, c.inside ? "inside" : "") << c.path;
        // One open, one report of the name that was refused; none for a file that was read.
        EXPECT_EQ(refusals(), c.inside ? std::vector<std::string>{} : std::vector<std::string>{c.path}) << c.path;
        // A movie is streamed through the same open.
        EXPECT_EQ(openDataByteSource(c.path) != nullptr, c.inside) << c.path;
    }
    EXPECT_EQ(openDataFileCount(), 0);
}

TEST_P(GameFolderReads, FindsSeeOnlyWhatLiesInside) {
    DataFileInfo info;
    std::vector<std::string> names;
    std::intptr_t find = findFirstDataFile("Data/Picture/*.png", &info);
    ASSERT_GE(find, 0);
    do names.push_back(info.name);
    while (findNextDataFile(find, &info) == 0);
    closeDataFileFind(find);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"in.png", "linkin.png"}));
    EXPECT_EQ(findFirstDataFile("Data/Out/*", nullptr), -1);
    EXPECT_EQ(findFirstDataFile("Data/Out/secret.txt", nullptr), -1);
    EXPECT_TRUE(refusals().empty());  // a find is a question, not an open
}

INSTANTIATE_TEST_SUITE_P(KernelWalkAndRealPathCheck, GameFolderReads, ::testing::Bool());

// A file is never read past the largest size its kind can have: the size is known before a byte is
// read, so a huge sparse file costs nothing.
TEST(WholeFileReads, AFileLargerThanItsKindIsRefusedUnread) {
    ScratchFolder game;
    game.write("exact.bin", std::string(64, 'x'));
    std::string bytes = "old";
    EXPECT_EQ(readWholeDataFile("exact.bin", bytes, 64), WholeFileRead::Done);
    EXPECT_EQ(bytes.size(), 64u);
    EXPECT_EQ(readWholeDataFile("exact.bin", bytes, 63), WholeFileRead::TooLarge);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(openDataFileCount(), 0);
}

}  // namespace
