#include "sound/sound_length_question.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <new>

#include "platform/audio/sound_file_worker.h"
#include "platform/audio/stream_decoder.h"

namespace {

int32_t clampLength(int64_t milliseconds) {
    return static_cast<int32_t>(std::clamp<int64_t>(milliseconds, -1, INT32_MAX));
}

}  // namespace

// The walk of one question, on the worker: the answer is written once, before `done`.
class SoundLengthQuestions::Walk final : public platform::SoundFileJob {
  public:
    explicit Walk(std::unique_ptr<platform::ByteSource> source) : source_(std::move(source)) {}

    void run() override {
        int64_t length = -1;
        try {
            length = platform::soundFileLengthMilliseconds(*source_, &stop);
        } catch (const std::bad_alloc&) {
            length = -1;
        }
        source_.reset();
        milliseconds_ = clampLength(length);
        done_.store(true, std::memory_order_release);
    }

    // Whether the answer is there: the walk is done, or will never be (stopped: the audio ended, or the
    // worker could not start), which answers -1.
    bool answered() const { return walked() || stop.load(); }
    // The walk was done: its answer holds for the file as long as the file stays the same.
    bool walked() const { return done_.load(std::memory_order_acquire); }
    int32_t milliseconds() const { return walked() ? milliseconds_ : -1; }

  private:
    std::unique_ptr<platform::ByteSource> source_;
    int32_t milliseconds_ = -1;
    std::atomic<bool> done_{false};
};

SoundLengthQuestions::~SoundLengthQuestions() {
    dropAll();
}

SoundLengthAnswer SoundLengthQuestions::ask(const std::string& name, const platform::FileIdentity& identity,
                                            std::unique_ptr<platform::ByteSource> source) {
    const bool identified = identity.size >= 0;
    if (identified) {
        for (const Answer& answer : answers_)
            if (answer.identity == identity) return {true, answer.milliseconds};
    }
    // The question in flight about the same file: by its identity, or for an archive entry by its name.
    const auto same = std::find_if(questions_.begin(), questions_.end(), [&](const Question& q) {
        return identified ? q.identity == identity : q.identity.size < 0 && q.name == name;
    });
    if (same != questions_.end()) {
        if (!same->walk->answered()) return {false, -1};
        const int32_t milliseconds = same->walk->milliseconds();
        if (identified && same->walk->walked()) remember(identity, milliseconds);
        questions_.erase(same);
        return {true, milliseconds};
    }
    try {
        const int64_t bounded = platform::boundedSoundFileLengthMilliseconds(*source);
        if (bounded != platform::kLengthNeedsWalk) return {true, clampLength(bounded)};
        if (questions_.size() >= kMostQuestions) {
            // An answer nobody took gives its place up; without one the question waits for a place.
            const auto untaken = std::find_if(questions_.begin(), questions_.end(),
                                              [](const Question& q) { return q.walk->answered(); });
            if (untaken == questions_.end()) return {false, -1};
            if (untaken->identity.size >= 0 && untaken->walk->walked())
                remember(untaken->identity, untaken->walk->milliseconds());
            questions_.erase(untaken);
        }
        auto walk = std::make_shared<Walk>(std::move(source));
        questions_.push_back({name, identity, walk});
        platform::startSoundFileJob(std::move(walk));
    } catch (const std::bad_alloc&) {
        return {true, -1};
    }
    return {false, -1};
}

void SoundLengthQuestions::dropAll() {
    for (const Question& question : questions_) question.walk->stop = true;
    questions_.clear();
    answers_.clear();
}

void SoundLengthQuestions::remember(const platform::FileIdentity& identity, int32_t milliseconds) {
    if (answers_.size() >= kMostAnswers) answers_.pop_front();
    answers_.push_back({identity, milliseconds});
}
