/*
 * Runs the main thread's side of a download. A request is checked, written into a record shared
 * with a worker thread and launched; each frame the worker's progress is copied out, and once it
 * has ended the result is handed over. Refusals, failures and aborts end in release, while poll
 * closes a success itself; both paths clear busy_ and let the waiting runner go on. The worker's
 * plain results may be read only after its ended flag reads true.
 */
#include "net/download_job.h"

#include <system_error>

#include "base/encoding.h"
#include "base/error_report.h"
#include "base/main_globals.h"
#include "base/path_helpers.h"
#include "base/shared_globals.h"
#include "base/string_helpers.h"
#include "platform/clock.h"
#include "platform/files/files.h"
#include "runner/event_runner.h"
#include "state/variable_store.h"
#include "uitext/ui_text.h"

int32_t g_lastHttpStatus = 0;

namespace {

int64_t platformNow() {
    return platform::nowMilliseconds();
}
void platformWait(int milliseconds) {
    platform::waitMilliseconds(milliseconds);
}

// Every run of "/" reduced to one.
std::string singleSlashes(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    return out;
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool isLocalhostUrl(const std::string& url) {
    // The colon or slash after the name keeps out longer host names that merely begin with
    // localhost.
    return startsWith(url, "http://localhost:") || startsWith(url, "https://localhost:") ||
           startsWith(url, "http://localhost/") || startsWith(url, "https://localhost/");
}

// The file name of the URL (without its query): the text after the last "/" that is not its first
// character; "index.htm" for a URL of at most one character or one that ends in "/"; empty when there
// is no such "/".
std::string fileNameOfUrl(const std::string& url) {
    // From a/b.zip?v=2 the query is cut first, then the text after the last slash gives b.zip.
    const std::string shortened = url.substr(0, url.find('?'));
    const size_t n = shortened.size();
    const size_t slash = n > 1 ? shortened.rfind('/') : std::string::npos;
    const bool found = slash != std::string::npos && slash >= 1;
    if (n <= 1 || (found && slash == n - 1)) return "index.htm";
    if (!found) return std::string();
    return shortened.substr(slash + 1);
}

// A name taken from the URL names one file of the folder it lands in: no separator of either kind,
// no drive, and not the folder itself or its parent.
bool isPlainFileName(const std::string& name) {
    return name.find('\\') == std::string::npos && name != "." && name != "..";
}

std::string uiText(std::u16string_view key) {
    return translateUiTextCopy(key);
}

}  // namespace

DownloadJob::DownloadJob() {
    // The throttle counts a start as recent when it is at least uptime - 30. At an uptime of 5
    // seconds that limit is -25, so an unused entry of 0 would look recent, while -100 does not.
    startHistory_.fill(-100);
    published_.fill(0);
    timing_ = DownloadTiming{platformNow, platformWait, pauseUnlessAbandoned};
}

DownloadJob::~DownloadJob() {
    // A worker still running is told to stop and waited for: it must not outlive what it calls.
    if (request_) {
        std::lock_guard<std::mutex> lock(request_->tempLock);
        request_->abandoned = true;
    }
    for (auto& entry : abandonedWorkers_) {
        std::lock_guard<std::mutex> lock(entry.second->tempLock);
        entry.second->abandoned = true;
    }
    // The flags of all workers are set before the first join, so they wind down side by side.
    // Destroying a std::thread that is still joinable would terminate the program.
    if (worker_.joinable()) worker_.join();
    for (auto& entry : abandonedWorkers_)
        if (entry.first.joinable()) entry.first.join();
}

void DownloadJob::setTiming(DownloadTiming timing) {
    timing_.nowMilliseconds = timing.nowMilliseconds ? timing.nowMilliseconds : platformNow;
    timing_.wait = timing.wait ? timing.wait : platformWait;
    timing_.pause = timing.pause ? timing.pause : pauseUnlessAbandoned;
}

int32_t DownloadJob::uptimeSeconds() const {
    return static_cast<int32_t>(timing_.nowMilliseconds() / 1000);
}

// True means the request was taken, even if it was refused or failed at once. busy_ and the
// runner's wait are set before the checks, so each refusal can undo them through release.
bool DownloadJob::start(const std::string& url, const std::string& target, bool memoryOnly,
                        int32_t resultVariable, RunnerHandle waitingRunner, bool post,
                        const std::string& formText, bool convertReply) {
    if (busy_) return false;
    joinEndedWorkers();
    busy_ = true;
    waitingRunner_ = waitingRunner;
    if (EventRunner* runner = findRunner(waitingRunner_)) runner->downloadWaiting = 1;

    auto request = std::make_shared<DownloadRequest>();
    request->url = url;
    request->memoryOnly = memoryOnly;
    request->isPost = post;
    request->postText = post ? formText : std::string();
    request->convertReply = convertReply;
    request->isLocalhost = isLocalhostUrl(url);

    // request_ is still null during these checks, so a refusal finds no record to lock and no
    // temporary file to delete.
    if (target.find(':') != std::string::npos || target.find("..") != std::string::npos) {
        refuseUnsafePath();
        return true;
    }
    const std::string fileName = fileNameOfUrl(url);
    if (fileName.empty()) {
        reportFailure(uiText(u"URLにファイル名が指定されていません"), "URL : " + url, std::string());
        return true;
    }
    if (fileName.size() > 2559) {
        reportFailure(
            replaceFirst(uiText(u"ファイル %s のダウンロードに失敗しました"), "%s", fileName.substr(0, 64)),
            url, std::string());
        return true;
    }
    // A name from the URL that would leave the target folder once separators are read is refused like
    // an unsafe target.
    if (!memoryOnly && !isPlainFileName(fileName)) {
        refuseUnsafePath();
        return true;
    }
    request->fileName = fileName;
    // The target's folders only below the game folder: a folder that links out is not followed.
    createGameFolderPath(target);
    request->targetPath = singleSlashes(g_exeFolder + target);
    request->resultVariable = resultVariable;
    // The clock, paths and proxy settings are copied into the record, so the worker need not read
    // them from the job or the globals while the main thread may change them.
    request->clock = timing_.nowMilliseconds;
    request->pause = timing_.pause;
    request->startTick = timing_.nowMilliseconds();
    bytesPerSecond_ = 0;
    // A localhost request neither waits nor enters the start history.
    if (!request->isLocalhost) applyStartThrottle();
    request->startHistory = startHistory_;
    request->tempPathBase = g_exeFolder + fileName + "_tmp";
    request->localeName = gameLocaleName();
    request->proxyHost = g_proxyHost;
    request->proxyPort = g_proxyPort;
    // The counters go on showing the previous request's values until the worker sets them.
    request->bytesReceived = bytesReceived_;
    request->totalBytes = totalBytes_;
    request->bytesPerSecond = 0;
    request->elapsedSeconds = elapsedSeconds_;
    request->secondsLeft = secondsLeft_;
    state_ = 0;
    request_ = request;
    try {
        // The lambda holds its own share of the record, which therefore outlives an abandoned
        // request. worker_ is not joinable here, since the previous thread was joined or moved
        // away; assigning over a joinable thread would terminate the program.
        worker_ = std::thread([request] { downloadThreadProc(request); });
    } catch (const std::system_error&) {
        // No worker: the request ends at once with a report instead of staying busy for good.
        reportFailure(replaceFirst(uiText(u"ファイル %s のダウンロードに失敗しました"), "%s", fileName), url,
                      std::string());
    }
    return true;
}

void DownloadJob::refuseUnsafePath() {
    if (g_isTestPlay)
        reportFailure(
            uiText(u"[ダウンロード] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
            uiText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
            currentEventLocationText());
    else
        release();
}

void DownloadJob::applyStartThrottle() {
    for (int i = 5; i >= 1; --i) startHistory_[i] = startHistory_[i - 1];
    startHistory_[0] = uptimeSeconds();
    const int tested[] = {1, 2, 4, 5};
    const int waits[] = {200, 200, 1000, 1000};
    // After the shift, entry k is the k-th start before this one. Four earlier starts still inside
    // the 30 seconds cost 200 + 200 + 1000 = 1400 ms, five cost 2400 ms, and the main thread
    // stands still meanwhile.
    for (int k = 0; k < 4; ++k)
        if (startHistory_[tested[k]] >= uptimeSeconds() - 30) timing_.wait(waits[k]);
}

void DownloadJob::poll() {
    joinEndedWorkers();
    bool ended = false;
    if (request_) {
        DownloadRequest& r = *request_;
        // Read before the counters: if it is true, the values copied below are the final ones.
        // Read after them, the last progress could be missed.
        ended = r.ended.load(std::memory_order_acquire);
        bytesReceived_ = r.bytesReceived;
        totalBytes_ = r.totalBytes;
        bytesPerSecond_ = r.bytesPerSecond;
        elapsedSeconds_ = r.elapsedSeconds;
        secondsLeft_ = r.secondsLeft;
        const int32_t status = r.httpStatus;
        if (status != INT32_MIN) g_lastHttpStatus = status;
        if (ended) state_ = r.outcome;
    }
    published_ = {bytesReceived_,  totalBytes_ == NoContentLength ? -1 : totalBytes_,
                  bytesPerSecond_, elapsedSeconds_,
                  secondsLeft_,    state_};
    if (!busy_ || !request_ || !ended) return;

    if (worker_.joinable()) worker_.join();
    // This share keeps the failure texts alive, as reportFailure takes them by reference and its
    // release drops request_.
    const std::shared_ptr<DownloadRequest> request = request_;
    if (request->outcome != 1) {
        reportFailure(request->failureTexts[0], request->failureTexts[1], request->failureTexts[2]);
        return;
    }
    // The text is stored before the runner is let go, so the runner finds it when it continues. A
    // variable number of 0 or less stores nothing.
    if (request->resultVariable > 0) g_variableStore.setString(request->resultVariable, request->replyText);
    // A success does not go through release, which would set the state to -1 and delete the
    // temporary file.
    busy_ = false;
    if (EventRunner* runner = findRunner(waitingRunner_)) runner->downloadWaiting = 0;
    waitingRunner_ = RunnerHandle{};
    request_.reset();
}

void DownloadJob::abort() {
    // A request whose worker has ended is finished by the next poll as usual.
    if (!request_ || request_->ended.load(std::memory_order_acquire)) return;
    release();
    // Only the state is published at once; the counters that release set to -1 follow with the
    // next poll.
    published_[5] = state_;
}

void DownloadJob::reportFailure(const std::string& first, const std::string& second,
                                const std::string& third) {
    if (!first.empty() || !second.empty() || !third.empty()) showErrorReport(true, first, second, third);
    release();
}

void DownloadJob::release() {
    if (request_) {
        DownloadRequest& r = *request_;
        // The flag and the file's removal share one lock, so the worker cannot change tempPath
        // between them. The lock ends with this block, before request_.reset() below, which may
        // destroy the mutex.
        std::lock_guard<std::mutex> lock(r.tempLock);
        r.abandoned = true;
        if (!r.memoryOnly && !r.tempPath.empty()) {
            platform::removeFileInGameFolder(r.tempPath);
            r.tempPath.clear();
        }
    }
    state_ = -1;
    bytesReceived_ = -1;
    totalBytes_ = -1;
    busy_ = false;
    if (EventRunner* runner = findRunner(waitingRunner_)) runner->downloadWaiting = 0;
    waitingRunner_ = RunnerHandle{};
    if (worker_.joinable()) {
        // A worker still running is set aside with its record, so the main thread does not wait
        // for it here; joinEndedWorkers collects it later. One that has ended is joined directly.
        if (request_ && !request_->ended.load(std::memory_order_acquire))
            abandonedWorkers_.emplace_back(std::move(worker_), request_);
        else
            worker_.join();
    }
    request_.reset();
}

void DownloadJob::forgetResults() {
    if (busy_ || request_) return;
    state_ = -1;
    bytesReceived_ = totalBytes_ = bytesPerSecond_ = elapsedSeconds_ = secondsLeft_ = 0;
    startHistory_.fill(-100);
    published_.fill(0);
}

void DownloadJob::joinEndedWorkers() {
    for (size_t i = 0; i < abandonedWorkers_.size();) {
        // Only ended workers are joined, so the call hardly blocks. After an erase the next entry
        // slides into place i, so i stays.
        if (abandonedWorkers_[i].second->ended.load(std::memory_order_acquire)) {
            abandonedWorkers_[i].first.join();
            abandonedWorkers_.erase(abandonedWorkers_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

bool DownloadJob::waitForWorkers(int milliseconds) {
    // Uses the platform's clock and not timing_, so a replaced clock that stands still cannot keep
    // this loop from timing out.
    const int64_t end = platform::nowMilliseconds() + milliseconds;
    for (;;) {
        bool running = request_ && !request_->ended.load(std::memory_order_acquire);
        for (const auto& entry : abandonedWorkers_)
            running = running || !entry.second->ended.load(std::memory_order_acquire);
        if (!running) return true;
        if (platform::nowMilliseconds() >= end) return false;
        platform::sleepMilliseconds(5);
    }
}

void removeDownloadFolder() {
    std::string dataFolder = g_gameDataPath;
    if (dataFolder.empty()) return;
    // The name is appended as it is, so the data path needs its trailing separator here; it is
    // dropped only afterwards, for the copy's destination.
    const std::string staging = dataFolder + "_NetDownloadData";
    if (!platform::directoryExists(staging)) return;
    if (dataFolder.back() == '/' || dataFolder.back() == '\\') dataFolder.pop_back();
    copyDirectoryTree(staging, dataFolder);
    platform::removeEmptyDirectoryInGameFolder(staging);
}
