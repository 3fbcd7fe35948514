#pragma once
// A test fixture with a fresh folder below /tmp, removed after the test, and helpers that write and
// read files by their path inside it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/files.h"
#include "support/previous_game_folder.h"

// Makes a folder the game folder for the scope's life, then gives back the game folder that was set
// before.
class ScopedGameFolder {
  public:
    explicit ScopedGameFolder(const std::string& folder) {
        EXPECT_TRUE(platform::setGameFolder(folder)) << folder;
    }
    ~ScopedGameFolder() { previous_.giveBack(); }
    ScopedGameFolder(const ScopedGameFolder&) = delete;
    ScopedGameFolder& operator=(const ScopedGameFolder&) = delete;

  private:
    PreviousGameFolder previous_;
};

class TempFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorvel-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = std::string(pattern) + "/";
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    // Writes the bytes at the relative path, creating its folders.
    void write(const std::string& relative, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(root_ + relative).parent_path());
        std::ofstream(root_ + relative, std::ios::binary) << bytes;
    }
    // The bytes of the file at the relative path; a file that cannot be read fails the test.
    std::string read(const std::string& relative) {
        std::string bytes;
        EXPECT_TRUE(platform::readFile(root_ + relative, bytes)) << relative;
        return bytes;
    }

    std::string root_;  // ends in "/"
};
