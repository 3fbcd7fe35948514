#pragma once
// Questions about a sampled sound file's length whose answer may take a walk through the file: a FLAC
// without its sample count, an MP3 of many frames, an Ogg stream whose end lies behind junk, a stream
// that must be decoded to be timed. The walk runs on the platform's sound-file worker, and the question
// is asked again, frame by frame, until its answer is there; a length that a bounded share of work tells
// (the header, an Ogg stream's last pages, a short MP3's frame headers: every ordinary file) is answered
// at once when nothing waits before it. Walked answers are kept for the file (its device, inode, size and
// change times), so that the same question about the same file is answered at once the next time; a file
// in an archive, which has no such identity, is walked again.
//
// A question is known by the name asked. New questions queue in the order asked, and each frame takes
// them from the queue's head, whoever asks, while the frame's share lasts: a few opens, and a budget of
// bytes for what their bounded opens read together (the first of a frame always goes, so that every frame
// makes progress; a later one that would read past the budget stops there and goes first in the next
// frame). A question that needs a walk takes one of a few places (kMostWalks), and holds the queue while
// none is free. A question asked again while it waits opens and reads nothing; once answered, the file is
// opened once more when the answer is handed out, and a file that changed since (rewritten, replaced,
// cut) is asked anew, so that an answer never goes stale. A question not asked again for some frames
// (its asker went away with a load or an erased event) is dropped, its walk stopped and its answer
// kept; a restart drops them all and forgets the answers kept. The worker's jobs share with the game's
// thread only the answer, written before the job's done flag is set.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/byte_source.h"
#include "platform/files/file_identity.h"

// A length in milliseconds (-1: no sound that plays), or not yet: ask again in a later frame.
struct SoundLengthAnswer {
    bool ready = true;
    int32_t milliseconds = -1;
};

// How a question's length is read from the file: a bounded share of work (platform::kLengthNeedsWalk
// when that does not tell it), and the whole walk, on the worker, which looks at its stop. `kind` tells
// the answers of one reader from another's for the same file.
struct SoundLengthReaders {
    int kind = 0;
    int64_t (*bounded)(platform::ByteSource& source) = nullptr;
    int64_t (*whole)(platform::ByteSource& source, const std::atomic<bool>* stop) = nullptr;
};
// A sampled sound's (stream_decoder.h: the header, an Ogg stream's last pages, a short MP3's frames).
const SoundLengthReaders& sampledSoundLengthReaders();

class SoundLengthQuestions {
  public:
    static constexpr size_t kMostWalks = 16;
    static constexpr size_t kMostAnswers = 64;
    // What the questions of one frame may take on the game's thread (see above): questions taken from
    // the queue (an open and a bounded open each), and bytes their bounded opens read together.
    static constexpr size_t kMostTurnsPerFrame = 16;
    static constexpr int64_t kFrameReadBudget = int64_t{4} << 20;
    // Frames after which a question nobody asked again is dropped.
    static constexpr uint32_t kFramesUnasked = 60;

    // Opens the file that a question names, from its start: null when there is none; `identity`
    // receives the disk file's (no file's, size -1, for an archive entry).
    using Opener = std::function<std::unique_ptr<platform::ByteSource>(const std::string& name,
                                                                       platform::FileIdentity& identity)>;

    // The opens and the bytes of bounded opens of a frame's questions, on the game's thread.
    struct FrameWork {
        size_t opens = 0;
        int64_t bytes = 0;
    };

    SoundLengthQuestions() = default;
    ~SoundLengthQuestions();
    SoundLengthQuestions(const SoundLengthQuestions&) = delete;
    SoundLengthQuestions& operator=(const SoundLengthQuestions&) = delete;

    // The length of the sound file `name` as `readers` read it, or not yet. `open` opens it, and the
    // other questions this ask takes from the queue.
    SoundLengthAnswer ask(const std::string& name, const Opener& open,
                          const SoundLengthReaders& readers = sampledSoundLengthReaders());
    // Once a frame, after the frame's questions were asked: a new frame's share, and the questions not
    // asked again for kFramesUnasked frames dropped.
    void newFrame();
    // Drops every question, stops its walk, and forgets the answers kept.
    void dropAll();

    size_t questionsInFlight() const { return questions_.size(); }
    // The work of the frame that the last newFrame ended, and of the frame under way.
    FrameWork lastFrameWork() const { return lastFrameWork_; }
    FrameWork frameWork() const { return frameWork_; }

  private:
    class Walk;
    enum class State {
        Queued,     // in the queue, not opened yet
        NeedsWalk,  // at the queue's head, opened: waits for a free place for its walk
        Walking,
        Answered,  // the answer is there, for the asker's next ask
    };
    struct Question {
        State state = State::Queued;
        bool opened = false;                         // the file was there when taken from the queue
        platform::FileIdentity identity;             // and its identity then
        std::unique_ptr<platform::ByteSource> file;  // NeedsWalk: the file opened, for the walk
        std::shared_ptr<Walk> walk;                  // Walking
        int32_t milliseconds = -1;                   // Answered
        bool walked = false;                         // Answered by a walk
        uint64_t answeredInAsk = 0;                  // the ask that found it (0: a walk's)
        uint64_t askedInFrame = 0;
        SoundLengthReaders readers;
    };
    struct KeptAnswer {
        platform::FileIdentity identity;
        int kind;
        int32_t milliseconds;
    };

    void takeTurns(const Opener& open);
    bool takeTurn(const std::string& name, Question& question, const Opener& open);
    void startWalk(const std::string& name, Question& question, std::unique_ptr<platform::ByteSource> file);
    void collectWalks();
    void answer(Question& question, int32_t milliseconds, bool walked);
    bool sameFileStill(const std::string& name, const Question& question, const Opener& open);
    void drop(Question& question);
    void remember(const Question& question);

    std::unordered_map<std::string, Question> questions_;
    std::deque<std::string> queue_;     // the Queued and NeedsWalk questions, in the order asked
    std::vector<std::string> walking_;  // the Walking ones: at most kMostWalks
    std::deque<KeptAnswer> answers_;
    uint64_t frame_ = 0;
    uint64_t asks_ = 0;
    size_t turnsThisFrame_ = 0;
    FrameWork frameWork_;
    FrameWork lastFrameWork_;
};

extern SoundLengthQuestions g_soundLengthQuestions;
