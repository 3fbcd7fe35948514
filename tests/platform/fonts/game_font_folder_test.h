#pragma once
// A temporary game folder for the tests of a game's own fonts: entered as the program enters it, the
// fonts started and their reports gathered; the folder entered before put back and everything removed
// at the end.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files/files.h"
#include "platform/fonts/fonts.h"

class GameFontFolderTest : public ::testing::Test {
  protected:
    // Makes a new temporary root named after `prefix` and, below it, the game folder `game` (the root
    // itself when empty) with its Data/ folder, and enters the game folder.
    void enterNewGameFolder(const std::string& prefix, const std::string& game) {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = std::filesystem::canonical(pattern);
        game_ = game.empty() ? root_ : root_ / game;
        std::filesystem::create_directories(game_ / "Data");
        previousGameFolder_ = platform::gameFolder();
        ASSERT_TRUE(platform::setGameFolder(game_.string()));
        ASSERT_TRUE(platform::startFonts());
        platform::setFontReportHandler([this](const std::string& message) { reports_.push_back(message); });
    }
    void TearDown() override {
        platform::stopFonts();
        platform::setFontReportHandler(nullptr);
        if (!previousGameFolder_.empty()) platform::setGameFolder(previousGameFolder_);
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }

    std::filesystem::path root_;
    std::filesystem::path game_;  // the game folder: root_ or a folder below it
    std::string previousGameFolder_;
    std::vector<std::string> reports_;
};
