#pragma once
// The network download: one job that fetches one file over HTTP or HTTPS into the game folder or into
// memory, or posts a form, on a worker thread while the game runs. The download command starts a
// request, the frame step polls the job once a frame (publishing the progress that system values 43
// to 48 read, and finishing the request once the worker has ended), and the game, the F12 reset, the
// data reload and the shutdown can abandon it.
//
// Threads: the job lives on the main thread. Each request is a DownloadRequest that the job and the
// worker own together; the worker writes only that record (atomics while it runs, the rest before it
// marks the request ended), so a request that the job has abandoned can go on running harmlessly.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "runner/runner_handle.h"

// The total of a response that announced no length.
inline constexpr int32_t NoContentLength = 100000000;
// The longest body kept; a longer one fails the request (the counters are 32-bit).
inline constexpr int64_t MaxReplyBytes = 512LL * 1024 * 1024;
inline constexpr int DownloadHistorySize = 7;
// The user agent of every request.
inline constexpr const char* DownloadUserAgent = "ZELK GAME FORGE";

// The status code of the last response; -1 from the start of a transfer until its response arrives,
// 0 before any (system value 51). Main thread only: the poll copies it from the running request.
extern int32_t g_lastHttpStatus;

// The timing the job uses: the clock of the progress counters and the start throttle (also read by
// the worker, so it must be thread-safe), the main thread's wait, and the worker's pauses (after a
// reply's head, and between connections), which end early, giving false, once the request is
// abandoned. Tests replace them to see the waits without waiting; null entries are the platform's.
struct DownloadTiming {
    int64_t (*nowMilliseconds)();
    void (*wait)(int milliseconds);
    bool (*pause)(int milliseconds, const std::atomic<bool>& abandoned) = nullptr;
};

// The worker's pause on the machine's clock: waits in slices of a few milliseconds, looking at
// `abandoned` between them; false as soon as it is set.
bool pauseUnlessAbandoned(int milliseconds, const std::atomic<bool>& abandoned);

// One request, shared by the job and its worker.
struct DownloadRequest {
    // Filled by the main thread before the worker starts; read-only afterwards.
    std::string url;
    std::string fileName;
    std::string targetPath;    // the game folder and the target, runs of "/" reduced to one
    std::string tempPathBase;  // the game folder, the file name and "_tmp"
    std::string postText;
    std::string localeName;  // the game's text encoding, for the reply conversion
    std::string proxyHost;
    std::string proxyPort;
    bool memoryOnly = false;
    bool isPost = false;
    bool convertReply = false;
    bool isLocalhost = false;
    int32_t resultVariable = 0;
    int64_t (*clock)() = nullptr;  // the job's millisecond clock (thread-safe)
    bool (*pause)(int, const std::atomic<bool>&) = pauseUnlessAbandoned;  // the job's pause
    int64_t startTick = 0;         // its reading when the request was accepted
    std::array<int32_t, DownloadHistorySize> startHistory{};

    // Progress, written by the worker while it runs and read by the main thread every frame.
    std::atomic<int32_t> bytesReceived{0};
    std::atomic<int32_t> totalBytes{0};
    std::atomic<int32_t> bytesPerSecond{0};
    std::atomic<int32_t> elapsedSeconds{0};
    std::atomic<int32_t> secondsLeft{0};
    // INT32_MIN until the worker sets it (-1 at the start of the transfer, then the status code).
    std::atomic<int32_t> httpStatus{INT32_MIN};
    // Set last by the worker: everything below is complete once it reads true.
    std::atomic<bool> ended{false};

    // Set by the job, under tempLock, when it abandons the request. The worker checks it between the
    // steps and the pieces of its work, and takes the lock only to tell or take back the temporary
    // file's name, never across work on the disk, so that an abort never waits on the worker's files.
    std::atomic<bool> abandoned{false};
    std::mutex tempLock;
    std::string tempPath;  // the temporary file in use (under tempLock); empty while there is none

    // The worker's results, read by the main thread once `ended` is true.
    int32_t outcome = -1;  // 1 done, -1 failed
    std::string replyText;
    std::array<std::string, 3> failureTexts;
    int32_t fileResult = 0;  // 0, or the negative code of the last failed operation on the temporary file
};

class DownloadJob {
  public:
    DownloadJob();
    ~DownloadJob();
    DownloadJob(const DownloadJob&) = delete;
    DownloadJob& operator=(const DownloadJob&) = delete;

    // Takes a request from the download command. False only while another request is in progress
    // (nothing changes then). A request refused for its target or its URL is reported (or, for an
    // unsafe target outside test play, ends silently) and gives true. The waiting runner, when given,
    // waits (its downloadWaiting is 1) until the request ends, fails or is abandoned.
    bool start(const std::string& url, const std::string& target, bool memoryOnly, int32_t resultVariable,
               RunnerHandle waitingRunner, bool post, const std::string& formText, bool convertReply);
    // Once a frame: publishes the progress and finishes a request whose worker has ended.
    void poll();
    // Abandons a running request at once; the worker, still running, no longer touches the job.
    void abort();
    // The failure report (up to three parts; nothing is shown when all are empty), then the release.
    void reportFailure(const std::string& first, const std::string& second, const std::string& third);
    // Ends the request: the temporary file deleted, the counters of a failure, not busy, the waiting
    // runner released.
    void release();

    bool busy() const { return busy_; }
    // The six published values that system values 43 to 48 read.
    int32_t publishedValue(int index) const { return index >= 0 && index < 6 ? published_[index] : 0; }
    const std::array<int32_t, DownloadHistorySize>& startHistory() const { return startHistory_; }
    // Tests: the clock and the wait of the main thread; null entries put the platform's back.
    void setTiming(DownloadTiming timing);
    // Tests: waits until every worker this job started has ended (at most the given milliseconds).
    bool waitForWorkers(int milliseconds);
    // Harnesses that play one game after another in a process: the published values, the counters and
    // the start history as a new job has them (what a release leaves stays for the game on purpose,
    // across a restart too). The timing and the workers of abandoned requests stay; nothing happens
    // while a request is in progress.
    void forgetResults();

  private:
    // A target or file name that would leave the game folder: reported in test play, silent otherwise.
    void refuseUnsafePath();
    void applyStartThrottle();
    void joinEndedWorkers();
    int32_t uptimeSeconds() const;

    bool busy_ = false;
    std::shared_ptr<DownloadRequest> request_;  // the request in progress; null when none
    RunnerHandle waitingRunner_;
    int32_t state_ = -1;
    int32_t bytesReceived_ = 0;
    int32_t totalBytes_ = 0;
    int32_t bytesPerSecond_ = 0;
    int32_t elapsedSeconds_ = 0;
    int32_t secondsLeft_ = 0;
    std::array<int32_t, DownloadHistorySize> startHistory_{};
    std::array<int32_t, 6> published_{};
    DownloadTiming timing_{};
    std::thread worker_;
    // Workers of abandoned requests, joined once they end.
    std::vector<std::pair<std::thread, std::shared_ptr<DownloadRequest>>> abandonedWorkers_;
};

// The one download job of the program.
extern DownloadJob g_downloadJob;

// The worker thread's entry: runs one request to its end, then marks it ended.
void downloadThreadProc(const std::shared_ptr<DownloadRequest>& request);
// Tests: called on the worker before each piece of the copy to the destination (null: no longer).
void setDownloadCopyObserverForTests(void (*observer)());

// At start-up, before any game data is read: moves what earlier downloads left in the staging folder
// "_NetDownloadData" of the data folder into the data folder, then removes the emptied folder.
void removeDownloadFolder();
