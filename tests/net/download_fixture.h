#pragma once
// Shared set-up of the download tests: a scratch game folder, a direct connection (no proxy), error
// reports collected instead of shown, a variable store with common-event self strings to receive
// replies, and a poll loop that records what every frame would publish.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/error_report.h"
#include "base/error_report.h"
#include "base/main_globals.h"
#include "base/shared_globals.h"
#include "data/common_event.h"
#include "net/download_job.h"
#include "platform/clock.h"
#include "platform/files/files.h"
#include "state/variable_store.h"
#include "support/loopback_http_server.h"

// A self string of common event 0 (slot 5): a variable that receives reply texts.
inline constexpr int32_t ReplyVariable = 15000005;

using Published = std::array<int32_t, 6>;  // system values 43..48

// How long a test waits for a download that should end at once before it calls it a hang.
inline constexpr int DeadlockGuardMs = 60000;

class DownloadTest : public ::testing::Test {
  public:
    static std::vector<std::array<std::string, 3>>& reports() {
        static std::vector<std::array<std::string, 3>> list;
        return list;
    }

  protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorvel-download-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = std::string(pattern) + "/";
        savedExeFolder_ = g_exeFolder;
        savedProxy_ = g_proxyHost;
        savedTestPlay_ = g_isTestPlay;
        g_exeFolder = root_;
        savedGameFolder_ = platform::gameFolder();
        platform::setGameFolder(root_);
        g_proxyHost = "NO";  // never a proxy: every request goes straight to the loopback server
        g_isTestPlay = 0;
        g_lastHttpStatus = 0;
        reports().clear();
        previousEntry_ = installErrorReport(ErrorReportEntry{capture, location});
        resizeCommonEvents(1);
        g_variableStore.reset();
    }

    void TearDown() override {
        EXPECT_TRUE(job_.waitForWorkers(DeadlockGuardMs));
        installErrorReport(previousEntry_);
        g_variableStore = Game_VariableStore(Game_VariableStore::Unloaded{});
        g_commonEvents.clear();
        g_exeFolder = savedExeFolder_;
        platform::setGameFolder(savedGameFolder_);
        g_proxyHost = savedProxy_;
        g_isTestPlay = savedTestPlay_;
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // Polls every few milliseconds, as frames would, until the job is idle; the published values of
    // every poll. The time limit only guards against a hang.
    std::vector<Published> pollUntilIdle() {
        std::vector<Published> frames;
        pollUntil([&] { return !job_.busy(); }, &frames);
        return frames;
    }
    // Polls until the condition holds after a poll (false when the guard ran out), adding the
    // published values of every poll to frames when given.
    template <typename Condition>
    bool pollUntil(Condition done, std::vector<Published>* frames = nullptr) {
        const int64_t end = platform::nowMilliseconds() + DeadlockGuardMs;
        do {
            platform::sleepMilliseconds(5);
            job_.poll();
            if (frames) frames->push_back(published());
            if (done()) return true;
        } while (platform::nowMilliseconds() < end);
        return false;
    }
    Published published() const {
        Published p{};
        for (int i = 0; i < 6; ++i) p[static_cast<size_t>(i)] = job_.publishedValue(i);
        return p;
    }
    bool startGet(const std::string& url, const std::string& target, bool memoryOnly = false,
                  int32_t result = 0, RunnerHandle waiting = RunnerHandle{}) {
        return job_.start(url, target, memoryOnly, result, waiting, false, std::string(), false);
    }
    bool exists(const std::string& relative) const { return std::filesystem::exists(root_ + relative); }
    std::string read(const std::string& relative) const;
    // Every file below the game folder, relative to it.
    std::vector<std::string> filesInFolder() const;

    DownloadJob job_;
    std::string root_;  // the game folder, ending in "/"
    std::string savedGameFolder_;

  private:
    static void capture(bool, std::string a, std::string b, std::string c) { reports().push_back({a, b, c}); }
    static std::string location() { return "LOCATION"; }

    std::string savedExeFolder_, savedProxy_;
    int savedTestPlay_ = 0;
    ErrorReportEntry previousEntry_{};
};

inline std::string DownloadTest::read(const std::string& relative) const {
    std::string bytes;
    FILE* f = fopen((root_ + relative).c_str(), "rb");
    if (!f) return "<missing>";
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    fclose(f);
    return bytes;
}

inline std::vector<std::string> DownloadTest::filesInFolder() const {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_))
        if (entry.is_regular_file()) files.push_back(entry.path().string().substr(root_.size()));
    std::sort(files.begin(), files.end());
    return files;
}

// Bytes 0..255 repeated: a body whose every byte counts.
inline std::string patternBytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}
