// The temporary files of downloads that a killed run left behind are removed at the next start: only
// empty ones (the body is written whole at the end, and a finished download's kept body stays), and
// never one that a running download holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "net/download_job.h"
#include "support/temp_folder_test.h"

namespace {

namespace fs = std::filesystem;

TEST(DownloadTemporaries, NamesOfTemporaryFiles) {
    const std::pair<const char*, bool> cases[] = {
        {"news.txt_tmp", true},    {"news.txt_tmp1", true},
        {"a_tmp9", true},          {"news.txt_tmp0", false},
        {"news.txt_tmp10", false}, {"_tmp", false},
        {"_tmp3", false},          {"news.tmp", false},
        {"news_tmpx", false},      {"", false},
    };
    for (const auto& [name, temporary] : cases) EXPECT_EQ(isDownloadTemporaryName(name), temporary) << name;
}

class DownloadTemporaryFiles : public TempFolderTest {};

TEST_F(DownloadTemporaryFiles, OnlyEmptyUnheldOnesGo) {
    ScopedGameFolder game(root_);
    for (const char* name :
         {"a.bin_tmp", "a.bin_tmp3", "held.bin_tmp", "Data/inner.bin_tmp", "notes_tmp.txt"})
        write(name, "");
    write("body.bin_tmp", "a kept body");
    fs::create_directory(root_ + "folder_tmp");
    fs::create_symlink(root_ + "notes_tmp.txt", root_ + "link_tmp");
    // A running download of another copy of the game holds its file locked.
    const int held = open((root_ + "held.bin_tmp").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    EXPECT_EQ(removeKilledDownloadTemporaries(), 2);
    close(held);
    EXPECT_FALSE(fs::exists(root_ + "a.bin_tmp"));
    EXPECT_FALSE(fs::exists(root_ + "a.bin_tmp3"));
    for (const char* kept :
         {"held.bin_tmp", "Data/inner.bin_tmp", "notes_tmp.txt", "body.bin_tmp", "folder_tmp"})
        EXPECT_TRUE(fs::exists(root_ + kept)) << kept;
    EXPECT_TRUE(fs::is_symlink(root_ + "link_tmp"));
}

}  // namespace
