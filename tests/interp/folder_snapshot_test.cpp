// The snapshot the command fuzz target brings its game folder back to between two inputs: whatever an
// input did inside the folder is undone, only what differs is touched, and no link is followed out.
#include "support/folder_snapshot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "support/temp_folder_test.h"

namespace fs = std::filesystem;

namespace {

class FolderSnapshotTest : public TempFolderTest {
  protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        game_ = root_ + "game/";
        write("game/a.txt", "first");
        write("game/Data/b.bin", std::string("\0\1\2", 3));
        write("outside/bait.txt", "bait");
        fs::create_directory_symlink("../outside", game_ + "link");
        ::chmod((game_ + "a.txt").c_str(), 0640);
    }

    // Every entry below the folder, links not followed: path, kind, permission bits, and the bytes of a
    // file or the target of a link.
    static std::string listing(const std::string& folder) {
        std::string out;
        for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
            const fs::path& path = it->path();
            struct stat info{};
            ::lstat(path.c_str(), &info);
            out += path.lexically_relative(folder).string() + " " + std::to_string(info.st_mode) + " ";
            if (S_ISLNK(info.st_mode)) out += fs::read_symlink(path).string();
            if (S_ISREG(info.st_mode)) {
                std::ostringstream bytes;
                bytes << std::ifstream(path, std::ios::binary).rdbuf();
                out += bytes.str();
            }
            out += "\n";
        }
        return out;
    }

    std::string game_;
};

TEST_F(FolderSnapshotTest, UndoesWhatWasDoneInsideTheFolder) {
    const FolderSnapshot start(game_);
    ASSERT_TRUE(start.ok());
    const std::string before = listing(game_), outside = listing(root_ + "outside");
    const struct Case {
        const char* what;
        std::function<void(const std::string&)> change;
    } cases[] = {
        {"bytes changed", [](const std::string& g) { std::ofstream(g + "a.txt") << "second"; }},
        {"bytes cut short", [](const std::string& g) { fs::resize_file(g + "Data/b.bin", 1); }},
        {"file removed", [](const std::string& g) { fs::remove(g + "a.txt"); }},
        {"folder removed", [](const std::string& g) { fs::remove_all(g + "Data"); }},
        {"file added", [](const std::string& g) { std::ofstream(g + "new.txt") << "new"; }},
        {"folder added with files",
         [](const std::string& g) {
             fs::create_directories(g + "New/Deeper");
             std::ofstream(g + "New/Deeper/x") << "x";
             ::chmod((g + "New").c_str(), 0500);
         }},
        {"file made a folder",
         [](const std::string& g) {
             fs::remove(g + "a.txt");
             fs::create_directory(g + "a.txt");
         }},
        {"link led elsewhere",
         [](const std::string& g) {
             fs::remove(g + "link");
             fs::create_directory_symlink("Data", g + "link");
         }},
        {"link made a file",
         [](const std::string& g) {
             fs::remove(g + "link");
             std::ofstream(g + "link") << "file";
         }},
        {"bits changed", [](const std::string& g) { ::chmod((g + "a.txt").c_str(), 0600); }},
        {"folder bits changed", [](const std::string& g) { ::chmod((g + "Data").c_str(), 0); }},
    };
    for (const Case& c : cases) {
        c.change(game_);
        EXPECT_GT(start.restore(game_), 0) << c.what;
        EXPECT_EQ(listing(game_), before) << c.what;
    }
    // Nothing outside was touched, and a folder as the snapshot holds it is left alone.
    EXPECT_EQ(listing(root_ + "outside"), outside);
    EXPECT_EQ(start.restore(game_), 0);
}

TEST_F(FolderSnapshotTest, WritesTheFilesSetInIt) {
    FolderSnapshot wanted(game_);
    wanted.setFile("a.txt", "third");
    wanted.setFile("Data/More/c.txt", "made");
    // A link standing where a file is set is replaced, not followed.
    wanted.setFile("link", "no longer a link");
    EXPECT_GT(wanted.restore(game_), 0);
    EXPECT_EQ(read("game/a.txt"), "third");
    EXPECT_EQ(read("game/Data/More/c.txt"), "made");
    EXPECT_FALSE(fs::is_symlink(game_ + "link"));
    EXPECT_EQ(read("game/link"), "no longer a link");
    EXPECT_EQ(read("outside/bait.txt"), "bait");
}

}  // namespace
