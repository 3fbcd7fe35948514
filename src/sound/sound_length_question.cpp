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

const SoundLengthReaders& sampledSoundLengthReaders() {
    static const SoundLengthReaders readers{0, platform::boundedSoundFileLengthMilliseconds,
                                            platform::soundFileLengthMilliseconds};
    return readers;
}

// The walk of one question, on the worker: the answer is written once, before `done`.
class SoundLengthQuestions::Walk final : public platform::SoundFileJob {
  public:
    Walk(std::unique_ptr<platform::ByteSource> source,
         int64_t (*whole)(platform::ByteSource&, const std::atomic<bool>*))
        : source_(std::move(source)), whole_(whole) {}

    void run() override {
        int64_t length = -1;
        try {
            length = whole_(*source_, &stop);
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
    int64_t (*whole_)(platform::ByteSource&, const std::atomic<bool>*);
    int32_t milliseconds_ = -1;
    std::atomic<bool> done_{false};
};

SoundLengthQuestions::~SoundLengthQuestions() {
    dropAll();
}

SoundLengthAnswer SoundLengthQuestions::ask(const std::string& name, const Opener& open,
                                            const SoundLengthReaders& readers) {
    ++asks_;
    // The map's elements stay where they are while others come and go.
    const auto [found, added] = questions_.try_emplace(name);
    Question& question = found->second;
    if (added) {
        question.readers = readers;
        queue_.push_back(name);
    }
    question.askedInFrame = frame_;
    takeTurns(open);
    if (question.state != State::Answered) return {false, -1};
    // An answer found in an earlier ask holds while the file is the one it was found for; the file
    // changed since is a new question.
    if (question.answeredInAsk != asks_ && !sameFileStill(name, question, open)) {
        question = Question{};
        question.readers = readers;
        question.askedInFrame = frame_;
        queue_.push_back(name);
        takeTurns(open);
        if (question.state != State::Answered) return {false, -1};
    }
    const SoundLengthAnswer answer{true, question.milliseconds};
    if (question.walked) remember(question);
    questions_.erase(found);
    return answer;
}

void SoundLengthQuestions::takeTurns(const Opener& open) {
    collectWalks();
    while (!queue_.empty()) {
        const std::string& name = queue_.front();
        Question& question = questions_.at(name);
        if (question.state == State::NeedsWalk) {
            if (walking_.size() >= kMostWalks) return;
            startWalk(name, question, std::move(question.file));
            queue_.pop_front();
            continue;
        }
        if (turnsThisFrame_ > 0 &&
            (turnsThisFrame_ >= kMostTurnsPerFrame || frameWork_.bytes >= kFrameReadBudget))
            return;
        if (!takeTurn(name, question, open)) return;
        if (question.state != State::NeedsWalk) queue_.pop_front();
    }
}

// Opens the question's file and reads what a bounded open reads, within what is left of the frame's
// budget (all it needs for the first of the frame): answered, waiting for its walk, or (false) stopped by
// the budget, to go first in the next frame.
bool SoundLengthQuestions::takeTurn(const std::string& name, Question& question, const Opener& open) {
    const bool first = turnsThisFrame_ == 0;
    ++turnsThisFrame_;
    ++frameWork_.opens;
    try {
        std::unique_ptr<platform::ByteSource> file = open(name, question.identity);
        question.opened = file != nullptr;
        if (!file) {
            answer(question, -1, false);
            return true;
        }
        if (question.identity.size >= 0) {
            for (const KeptAnswer& kept : answers_) {
                if (kept.identity != question.identity || kept.kind != question.readers.kind) continue;
                answer(question, kept.milliseconds, false);
                return true;
            }
        }
        platform::CountingByteSource counted(std::move(file),
                                             first ? -1 : kFrameReadBudget - frameWork_.bytes);
        const int64_t bounded = question.readers.bounded(counted);
        frameWork_.bytes += counted.bytesRead();
        if (counted.stoppedByLimit()) return false;
        if (bounded != platform::kLengthNeedsWalk) {
            answer(question, clampLength(bounded), false);
            return true;
        }
        if (walking_.size() < kMostWalks) {
            startWalk(name, question, counted.release());
        } else {
            question.state = State::NeedsWalk;
            question.file = counted.release();
        }
    } catch (const std::bad_alloc&) {
        if (question.walk) {
            question.walk->stop = true;
            question.walk.reset();
            std::erase(walking_, name);
        }
        question.file.reset();
        answer(question, -1, false);
    }
    return true;
}

void SoundLengthQuestions::startWalk(const std::string& name, Question& question,
                                     std::unique_ptr<platform::ByteSource> file) {
    question.walk = std::make_shared<Walk>(std::move(file), question.readers.whole);
    walking_.push_back(name);
    question.state = State::Walking;
    platform::startSoundFileJob(question.walk);
}

// Walks done give their places up.
void SoundLengthQuestions::collectWalks() {
    std::erase_if(walking_, [this](const std::string& name) {
        Question& question = questions_.at(name);
        if (!question.walk->answered()) return false;
        answer(question, question.walk->milliseconds(), question.walk->walked());
        question.answeredInAsk = 0;  // from a file opened in an earlier ask
        question.walk.reset();
        return true;
    });
}

void SoundLengthQuestions::answer(Question& question, int32_t milliseconds, bool walked) {
    question.state = State::Answered;
    question.milliseconds = milliseconds;
    question.walked = walked && question.identity.size >= 0;
    question.answeredInAsk = asks_;
}

// Whether the file is still the one the question's answer was found for: the same disk file, or still
// none. An archive entry has no identity to tell (and an entry stored compressed is decoded at its open):
// it is taken as it was.
bool SoundLengthQuestions::sameFileStill(const std::string& name, const Question& question,
                                         const Opener& open) {
    if (question.opened && question.identity.size < 0) return true;
    ++frameWork_.opens;
    platform::FileIdentity now;
    try {
        const bool opened = open(name, now) != nullptr;
        return opened ? question.opened && now == question.identity : !question.opened;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void SoundLengthQuestions::newFrame() {
    ++frame_;
    lastFrameWork_ = frameWork_;
    frameWork_ = {};
    turnsThisFrame_ = 0;
    collectWalks();
    const bool anyUnasked = std::any_of(questions_.begin(), questions_.end(), [this](const auto& entry) {
        return entry.second.askedInFrame + kFramesUnasked < frame_;
    });
    if (!anyUnasked) return;
    for (auto it = questions_.begin(); it != questions_.end();) {
        if (it->second.askedInFrame + kFramesUnasked < frame_) {
            drop(it->second);
            it = questions_.erase(it);
        } else {
            ++it;
        }
    }
    const auto gone = [this](const std::string& name) { return !questions_.contains(name); };
    std::erase_if(queue_, gone);
    std::erase_if(walking_, gone);
}

// A question dropped: its walk stopped, a walked answer kept.
void SoundLengthQuestions::drop(Question& question) {
    if (question.walk) question.walk->stop = true;
    if (question.state == State::Answered && question.walked) remember(question);
}

void SoundLengthQuestions::dropAll() {
    for (auto& entry : questions_)
        if (entry.second.walk) entry.second.walk->stop = true;
    questions_.clear();
    queue_.clear();
    walking_.clear();
    answers_.clear();
    turnsThisFrame_ = 0;
    frameWork_ = {};
}

void SoundLengthQuestions::remember(const Question& question) {
    if (answers_.size() >= kMostAnswers) answers_.pop_front();
    answers_.push_back({question.identity, question.readers.kind, question.milliseconds});
}
