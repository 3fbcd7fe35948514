#include "platform/desktop_opener.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A scratch folder, removed at the end, with the current folder given back.
class OpenerFolders : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quorvel_opener_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = fs::canonical(pattern).string() + "/";
        previous_ = fs::current_path();
    }
    void TearDown() override {
        std::error_code ignored;
        fs::current_path(previous_, ignored);
        fs::remove_all(root_, ignored);
    }
    void script(const std::string& relative, const std::string& body) {
        fs::create_directories(fs::path(root_ + relative).parent_path());
        std::ofstream(root_ + relative) << "#!/bin/sh\n" << body;
        ASSERT_EQ(chmod((root_ + relative).c_str(), 0700), 0);
    }
    std::string read(const std::string& relative) {
        std::ifstream in(root_ + relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string root_;
    fs::path previous_;
};

TEST(DesktopOpenerSearchPath, KeepsOnlyAbsoluteFolders) {
    const struct {
        const char* searchPath;
        const char* absolute;
    } cases[] = {
        {"", ""},
        {".", ""},
        {":/usr/bin", "/usr/bin"},
        {"/usr/bin:", "/usr/bin"},
        {"bin:.::/a/:./b:/b", "/a/:/b"},
    };
    for (const auto& each : cases)
        EXPECT_EQ(platform::absoluteSearchPath(each.searchPath), each.absolute) << each.searchPath;
}

// The opener in the current folder (the game folder here, as when the player started the program in
// it), which an empty, "." or relative entry of the search path names, never runs: the one of the first
// absolute folder that holds one does, from the file's folder, with only the absolute folders as its search
// path.
TEST_F(OpenerFolders, TheOpenerComesFromAnAbsoluteFolderAndRunsInTheFilesFolder) {
    const std::string record = root_ + "record";
    script("game/xdg-open", ": > " + root_ + "game-ran\n");
    script("game/bin/xdg-open", ": > " + root_ + "game-ran\n");
    fs::create_directories(root_ + "plain");
    std::ofstream(root_ + "plain/xdg-open") << "not executable";
    script("system/xdg-open", "{ pwd -P; printf '%s\\n' \"$PATH\" \"$1\"; } > " + record + ".part\n/bin/mv " +
                                  record + ".part " + record + "\n");
    fs::create_directories(root_ + "copies");
    std::ofstream(root_ + "copies/Debug Log.txt") << "log";
    fs::current_path(root_ + "game");

    const std::string searchPath = ":.:bin:" + root_ + "plain:" + root_ + "system";
    EXPECT_EQ(platform::findInAbsoluteSearchPath("xdg-open", searchPath), root_ + "system/xdg-open");
    EXPECT_FALSE(platform::openWithDesktopOpener(root_ + "copies/Debug Log.txt", ":.:bin"));
    ASSERT_TRUE(platform::openWithDesktopOpener(root_ + "copies/Debug Log.txt", searchPath));
    // The opener runs on its own: its record is waited for (a minute at most).
    for (int wait = 0; wait < 6000 && !fs::exists(record); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(read("record"), root_ + "copies\n" + root_ + "plain:" + root_ + "system\nfile://" + root_ +
                                  "copies/Debug%20Log.txt\n");
    EXPECT_FALSE(fs::exists(root_ + "game-ran"));
}

}  // namespace
