// The worker of one download request: the HTTP transfer into memory, the progress counters, the reply
// text and the copy to the destination. It runs on its own thread and writes only its request record
// (see download_job.h); it never changes the current folder.
#include <algorithm>
#include <atomic>
#include <cerrno>

#include "base/encoding.h"
#include "base/error_report.h"
#include "base/string_helpers.h"
#include "net/download_job.h"
#include "net/reply_buffer.h"
#include "platform/clock.h"
#include "platform/files/exclusive_file.h"
#include "platform/files/files.h"
#include "platform/http_client.h"
#include "platform/text_conversion.h"
#include "uitext/ui_text.h"

namespace {

constexpr int TempFileAttempts = 10;

std::atomic<void (*)()> g_copyObserver{nullptr};

// The code of a failed file operation: 0x80070000 with the low 16 bits of the error number.
int32_t fileErrorCode(int error) {
    return error == 0 ? 0 : static_cast<int32_t>(0x80070000u | (static_cast<uint32_t>(error) & 0xFFFFu));
}

class Worker : public platform::HttpResponseSink {
  public:
    explicit Worker(DownloadRequest& request) : r_(request) {}
    // A temporary file still open is removed: the request failed or was abandoned.
    ~Worker() { dropTempFile(); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void run();

    bool onResponse(int status, int64_t contentLength) override;
    bool onBody(const char* bytes, size_t size) override;
    bool keepGoing() override { return !r_.abandoned.load(std::memory_order_relaxed); }

  private:
    void fail(std::string first = std::string(), std::string second = std::string()) {
        r_.outcome = -1;
        r_.failureTexts = {std::move(first), std::move(second), std::string()};
    }
    std::string fileText(std::u16string_view key) const {
        return replaceFirst(translateUiTextCopy(key), "%s", r_.fileName);
    }
    // The job's pause; false as soon as the request is abandoned.
    bool pause(int milliseconds) { return r_.pause(milliseconds, r_.abandoned); }
    int32_t uptimeSeconds() const { return static_cast<int32_t>(r_.clock() / 1000); }
    void updateCounters();
    bool createTempFile();
    bool writeTempFile();
    void dropTempFile();
    void makeReplyText();
    bool copyToDestination();

    DownloadRequest& r_;
    platform::ExclusiveWriteFile tempFile_;
    std::string tempName_;  // the worker's own copy of the temporary file's name
    ReplyBuffer reply_;
    bool tooLong_ = false;
};

// Opens the temporary file (no lock is held meanwhile, so an abort never waits on the disk) and tells
// the job its name, unless the request was abandoned meanwhile: the file is then removed by the
// worker's end.
bool Worker::createTempFile() {
    if (r_.abandoned) return false;
    for (int k = 0; k < TempFileAttempts; ++k) {
        const std::string name = k == 0 ? r_.tempPathBase : r_.tempPathBase + std::to_string(k);
        const int error = tempFile_.open(name);
        r_.fileResult = fileErrorCode(error);
        if (error == 0) {
            tempName_ = name;
            std::lock_guard<std::mutex> lock(r_.tempLock);
            if (r_.abandoned) return false;
            r_.tempPath = name;
            return true;
        }
    }
    fail(translateUiTextCopy(u"ネット接続エラー：一時ファイルが作成できませんでした"), r_.tempPathBase);
    return false;
}

bool Worker::onResponse(int status, int64_t contentLength) {
    r_.httpStatus = status;
    if (status != 200) return false;
    if (contentLength > MaxReplyBytes) {
        fail(fileText(u"ファイル %s のダウンロードに失敗しました"), r_.url);
        return false;
    }
    const int32_t total = contentLength < 0 ? NoContentLength : static_cast<int32_t>(contentLength);
    r_.totalBytes = total;
    r_.bytesReceived = 0;
    return pause(500);
}

void Worker::updateCounters() {
    const int32_t received = static_cast<int32_t>(reply_.size());
    r_.bytesReceived = received;
    const int64_t elapsed = (r_.clock() - r_.startTick) / 1000;
    const int32_t seconds = static_cast<int32_t>(std::clamp<int64_t>(elapsed, 0, INT32_MAX));
    r_.elapsedSeconds = seconds;
    const int32_t perSecond = received / std::max(seconds, 1);
    r_.bytesPerSecond = perSecond;
    const int32_t total = r_.totalBytes;
    if (total != NoContentLength) r_.secondsLeft = (total - received) / std::max(perSecond, 1);
}

bool Worker::onBody(const char* bytes, size_t size) {
    if (reply_.size() + static_cast<int64_t>(size) > MaxReplyBytes) {
        tooLong_ = true;
        return false;
    }
    reply_.append(bytes, size);
    updateCounters();
    return keepGoing();
}

// Writes the body to the temporary file and flushes it; false after a failure (its texts set). The file
// stays open, locked and marked until its name is gone (or, kept for the game, until it is closed), so
// that a run killed at any point of the download's end leaves nothing the next start's sweep does not
// take. No lock is held: a request abandoned meanwhile has had the file deleted by name, and the bytes
// go nowhere.
bool Worker::writeTempFile() {
    const bool written = reply_.forEachBlock([this](std::string_view block) { return tempFile_.write(block); });
    if (!written) r_.fileResult = fileErrorCode(errno);
    const bool flushed = written && tempFile_.flush();
    if (written && !flushed) r_.fileResult = fileErrorCode(errno);
    if (written && flushed) return true;
    fail(translateUiTextCopy(u"ネット接続エラー：一時ファイルが作成できませんでした"), tempName_);
    return false;
}

// Removes the temporary file, unless the job has already deleted it by name: its name, then its mark.
void Worker::dropTempFile() {
    if (!tempFile_.isOpen()) return;
    {
        std::lock_guard<std::mutex> lock(r_.tempLock);
        if (r_.tempPath == tempName_) r_.tempPath.clear();
    }
    tempFile_.remove();
}

// The reply text for the result variable: the body up to its first zero byte, converted from the game's
// code page when asked. The body's blocks are released as the text grows, so the two are never held
// whole at once.
void Worker::makeReplyText() {
    std::string text;
    text.reserve(reply_.textLength());
    if (r_.convertReply) {
        platform::CodePageConverter converter(codePageOfLocaleName(r_.localeName), platform::CodePageUtf8);
        reply_.takeText([&](std::string_view piece, bool last) { converter.convert(piece, last, text); });
    } else {
        reply_.takeText([&](std::string_view piece, bool) { text.append(piece); });
    }
    r_.replyText = std::move(text);
}

// Copies the temporary file to the destination and deletes it; false after a failure (its texts set)
// or when the request was abandoned meanwhile. No lock is held while the copy runs, so that an abort
// never waits for it: an abandoned copy is dropped before its next piece (the destination stays as it
// was), or, past its last piece, ends (the destination is the new file); never torn, as the copy
// replaces the destination only when complete.
bool Worker::copyToDestination() {
    if (r_.abandoned) return false;
    std::string destination = r_.targetPath;
    if (!destination.empty() && (destination.back() == '/' || destination.back() == '\\'))
        destination.append("/").append(r_.fileName);
    // The target is a file that game data names: the copy cannot be led out of the game folder by a
    // symbolic link.
    const bool copied = platform::copyFileInGameFolder(tempName_, destination, [this] {
        if (auto observer = g_copyObserver.load(std::memory_order_acquire)) observer();
        return keepGoing();
    });
    const int copyError = errno;
    dropTempFile();
    if (!copied && r_.abandoned) return false;
    if (!copied && copyError == EXDEV) {
        fail(gameFolderRefusalText(), destination);
        return false;
    }
    if (!copied) {
        fail(
            "[ダウンロード] "
            "ファイルがダウンロードできませんでした。以下のファイルが読み取り専用になっていないかご確認"
            "下さい。",
            destination);
        return false;
    }
    return true;
}

void Worker::run() {
    platform::HttpRequest request;
    request.url = r_.url;
    request.userAgent = DownloadUserAgent;
    if (r_.proxyHost == "NO") {
        request.proxyMode = platform::HttpProxyMode::Direct;
    } else if (r_.proxyHost.empty()) {
        request.proxyMode = platform::HttpProxyMode::System;
    } else {
        request.proxyMode = platform::HttpProxyMode::Manual;
        request.proxy = r_.proxyHost + ":" + r_.proxyPort;
    }
    if (!r_.memoryOnly && !createTempFile()) return;
    if (!platform::isHttpUrl(r_.url)) return fail();
    if (r_.isPost) {
        // "<<CONTENT>>type<<CONTENT_END>>body" sends the type and the body; anything else is sent whole
        // as a urlencoded form.
        std::string contentType = "application/x-www-form-urlencoded";
        std::string body = r_.postText;
        const size_t open = body.find("<<CONTENT>>");
        if (open != std::string::npos) {
            const size_t typeStart = open + 11;
            const size_t close = body.find("<<CONTENT_END>>", typeStart);
            if (close != std::string::npos) {
                contentType = body.substr(typeStart, close - typeStart);
                body = body.substr(close + 15);
            }
        }
        request.post = true;
        request.headers = "Content-Type: " + contentType;
        request.body = std::move(body);
    } else {
        request.headers = "Accept: */*\r\n\r\n";
    }
    r_.httpStatus = -1;

    const platform::HttpResult result = platform::runHttpRequest(request, *this);
    if (r_.abandoned) return;
    switch (result) {
        case platform::HttpResult::Completed:
            break;
        case platform::HttpResult::SetupFailed:
            return fail(fileText(u"ファイル %s のダウンロードに失敗しました"), r_.url);
        case platform::HttpResult::ReadFailed:
            return fail(fileText(u"ファイル %s のダウンロードが途中中断されてしまいました"));
        case platform::HttpResult::Stopped:
            if (tooLong_) return fail(fileText(u"ファイル %s のダウンロードが途中中断されてしまいました"));
            return fail();
        case platform::HttpResult::Refused:
            // A refusal for its length has set its texts; a status other than 200 ends silently.
            if (r_.failureTexts[0].empty()) fail();
            return;
        case platform::HttpResult::BadUrl:
        case platform::HttpResult::ConnectFailed:
            return fail();
    }
    updateCounters();

    if (!r_.isLocalhost) {
        if (!pause(900)) return;
        const int tested[] = {1, 2, 4, 5};
        const int waits[] = {100, 100, 300, 400};
        for (int k = 0; k < 4; ++k)
            if (r_.startHistory[tested[k]] >= uptimeSeconds() - 30 && !pause(waits[k])) return;
    }
    if (!r_.memoryOnly && !writeTempFile()) return;
    if (r_.resultVariable > 0) makeReplyText();
    reply_.clear();
    // A result of -2 keeps the body in the temporary file, which becomes the game's: closed, its mark
    // gone. A memory-only request has none.
    if (!r_.memoryOnly && r_.resultVariable == -2 && !tempFile_.close())
        return fail(translateUiTextCopy(u"ネット接続エラー：一時ファイルが作成できませんでした"), tempName_);
    if (!r_.memoryOnly && r_.resultVariable != -2 && !copyToDestination()) return;
    r_.outcome = 1;
}

}  // namespace

bool pauseUnlessAbandoned(int milliseconds, const std::atomic<bool>& abandoned) {
    const int64_t end = platform::nowMilliseconds() + milliseconds;
    for (;;) {
        if (abandoned.load(std::memory_order_relaxed)) return false;
        const int64_t left = end - platform::nowMilliseconds();
        if (left <= 0) return true;
        platform::sleepMilliseconds(static_cast<int>(std::min<int64_t>(left, 10)));
    }
}

void setDownloadCopyObserverForTests(void (*observer)()) {
    g_copyObserver.store(observer, std::memory_order_release);
}

void downloadThreadProc(const std::shared_ptr<DownloadRequest>& request) {
    {
        Worker worker(*request);
        request->outcome = -1;
        worker.run();
    }
    request->ended.store(true, std::memory_order_release);
}
