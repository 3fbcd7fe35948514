// The string command's file write on a full disk: the text goes to a temporary file that replaces the
// old one only once complete, so the old text stays whole and no partial or empty file is left.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "interp/runner_fixture.h"
#include "platform/files/files.h"
#include "support/small_disk.h"
#include "support/temp_folder_test.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t S0 = 3000000;  // string variables
constexpr int32_t kWriteFile = (6 << 8) | 0;

class StringFileFullDiskTest : public RunnerTest {
  protected:
    void SetUp() override {
        RunnerTest::SetUp();
        char pattern[] = "/tmp/quorvel-fulldisk-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        game_ = std::make_unique<ScopedGameFolder>(root_);
        fs::create_directory(root_ + "/Full");
    }
    void TearDown() override {
        game_.reset();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
        RunnerTest::TearDown();
    }
    void writeFile(const std::string& text, const std::string& name) {
        g_variableStore.setString(S0, text);
        EventListBuilder list;
        list.add(122, {S0, kWriteFile, 0}, {name});
        EventRunner runner;
        runToEnd(runner, list);
    }
    std::string read(const std::string& relative) {
        std::string bytes;
        EXPECT_TRUE(platform::readFile(root_ + "/" + relative, bytes)) << relative;
        return bytes;
    }
    std::vector<std::string> names(const std::string& relative) {
        std::vector<std::string> result;
        for (const auto& entry : fs::directory_iterator(root_ + "/" + relative))
            result.push_back(entry.path().filename().string());
        std::sort(result.begin(), result.end());
        return result;
    }

    std::string root_;
    std::unique_ptr<ScopedGameFolder> game_;
};

TEST_F(StringFileFullDiskTest, AFullDiskLeavesTheOldFileWholeAndNoPartialNewOne) {
    const std::string oldText(8000, 'o');
    const std::string newText(64 * 1024, 'n');
    // The disk has some room left, less than the new text needs.
    SmallDisk disk(root_ + "/Full");
    writeFile(oldText, "Full\\out.txt");
    ASSERT_EQ(read("Full/out.txt"), oldText);
    const std::vector<std::string> before = names("Full");
    disk.fill(16 * 1024);

    writeFile(newText, "Full\\out.txt");
    EXPECT_EQ(read("Full/out.txt"), oldText) << (disk.mounted() ? "full tmpfs" : "file-size limit");
    writeFile(newText, "Full\\new.txt");
    EXPECT_FALSE(fs::exists(root_ + "/Full/new.txt"));
    std::vector<std::string> after = names("Full");
    std::erase(after, "filler.bin");
    EXPECT_EQ(after, before);  // no temporary file left

    // With room again the same command writes, and the game reads back what it wrote.
    disk.empty();
    writeFile(newText, "Full\\out.txt");
    EXPECT_EQ(read("Full/out.txt"), newText);
    EventListBuilder list;
    list.add(122, {S0 + 1, (5 << 8) | 0, 0}, {"full/OUT.txt"});
    EventRunner runner;
    runToEnd(runner, list);
    EXPECT_EQ(g_variableStore.getString(S0 + 1), newText);
}

}  // namespace
