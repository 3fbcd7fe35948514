/*
 * Appends lines to a file from inside the game's own append, while the game writes under a
 * file-size limit. run() sets the limit and calls the game's writes; the observer set by the
 * constructor reaches the object through g_appender. Limit, signal handler and observer belong to
 * the whole process, so only one object may live at a time.
 */
#include "support/other_appender.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <utility>

#include "platform/files/files.h"

namespace {

OtherAppender* g_appender = nullptr;

void atStep(platform::AtomicWriteStep step) {
    if (g_appender == nullptr) return;
    if (step == platform::AtomicWriteStep::AppendBegun) g_appender->atAppendBegun();
    if (step == platform::AtomicWriteStep::AppendWritten) g_appender->atAppendWritten();
}

}  // namespace

OtherAppender::OtherAppender(std::string path) : path_(std::move(path)) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // Unless ignored, this signal would end the process at the limit; now the write fails with
    // EFBIG.
    savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    g_appender = this;
    platform::setAtomicWriteObserver(atStep);
}

OtherAppender::~OtherAppender() {
    platform::setAtomicWriteObserver(nullptr);
    g_appender = nullptr;
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, savedHandler_);
}

bool OtherAppender::usable() const {
    return saved_.rlim_max == RLIM_INFINITY;
}

void OtherAppender::run(rlim_t limit, std::string before, std::string after,
                        const std::function<void()>& gameWrites) {
    before_ = std::move(before);
    after_ = std::move(after);
    begun_ = 0;
    // Only the soft limit drops: raising a lowered hard limit again would need privileges.
    game_ = rlimit{limit, saved_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &game_);
    gameWrites();
    setrlimit(RLIMIT_FSIZE, &saved_);
}

void OtherAppender::atAppendBegun() {
    ++begun_;
    appendLine(before_);
}

void OtherAppender::atAppendWritten() {
    appendLine(after_);
}

// Appends the line, if any, once, as a program without the limit would; the errno of the game's
// write is kept.
void OtherAppender::appendLine(std::string& line) {
    if (line.empty()) return;
    const int error = errno;
    setrlimit(RLIMIT_FSIZE, &saved_);
    const int file = open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (file >= 0) {
        (void)!::write(file, line.data(), line.size());
        close(file);
    }
    setrlimit(RLIMIT_FSIZE, &game_);
    // A second append in the same run still counts in begun_ but adds no line.
    line.clear();
    errno = error;
}
