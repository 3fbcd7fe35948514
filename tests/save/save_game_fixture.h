#pragma once
// Shared by the save tests: a written game folder, the runtime started headless on it, error reports
// collected instead of waited for, and helpers for save files and the live state.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../data/scratch_folder.h"
#include "base/shared_globals.h"
#include "platform/files/files.h"
#include "save/save_file_format.h"
#include "save/save_manager.h"
#include "state/variable_store.h"
#include "support/report_test_support.h"
#include "support/runtime_harness.h"

inline constexpr int32_t kVar = 2000000;     // normal variable 0
inline constexpr int32_t kString = 3000000;  // string variable 0
inline const std::string kStem = "Save/SaveData";

class SaveGameTest : public ::testing::Test {
  protected:
    // Writes the game folder from the plan and starts the runtime on it for a few frames.
    void startGame(const GameFolderPlan& plan = GameFolderPlan(), int frames = 2,
                   const std::string& commandLine = "") {
        ASSERT_TRUE(writeGameFolder(game_.path(), plan));
        ReportCapture::reports().clear();
        ASSERT_EQ(harness_.start(game_.path(), commandLine), 0);
        harness_.stepFrames(frames);
    }

    static int32_t var(int k) { return g_variableStore.getNumber(kVar + k); }
    static void setVar(int k, int32_t value) { g_variableStore.setNumber(kVar + k, value); }

    // Full path of a file in the game folder.
    std::string inGame(const std::string& relative) const { return g_exeFolder + relative; }
    bool exists(const std::string& relative) const { return platform::fileExists(inGame(relative)); }
    std::vector<uint8_t> readBytes(const std::string& relative) const {
        std::string bytes;
        platform::readFile(inGame(relative), bytes);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    void writeBytes(const std::string& relative, const std::vector<uint8_t>& bytes) const {
        game_.write(relative, std::string(bytes.begin(), bytes.end()));
    }
    static std::vector<std::string>& reports() { return ReportCapture::reports(); }
    static bool reported(const std::string& piece) {
        for (const std::string& r : reports())
            if (r.find(piece) != std::string::npos) return true;
        return false;
    }

    ReportCapture capture_;
    ScratchFolder game_;
    RuntimeHarness harness_;
};

// The save file image of a snapshot of the live game, with a fixed seed: equal images mean equal
// saved fields.
inline std::vector<uint8_t> liveGameImage() {
    SaveState state;
    state.copyFromLiveGame();
    return buildSaveFileImage(state, 1);
}

// A save file made plain (keys 0, check byte 0), so that tests can edit its body.
inline std::vector<uint8_t> plainSave(std::vector<uint8_t> file) {
    descrambleSaveFile(file);
    for (int offset : kSaveKeyOffsets) file[static_cast<size_t>(offset)] = 0;
    file[kSaveCheckOffset] = 0;
    return file;
}
