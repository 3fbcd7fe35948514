#pragma once
// Questions about a sampled sound file's length whose answer may take a walk through the file: a FLAC
// without its sample count, an MP3 of many frames, an Ogg stream whose end lies behind junk, a stream
// that must be decoded to be timed. The walk runs on the platform's sound-file worker, and the question
// is asked again, frame by frame, until its answer is there; a length that a bounded share of work tells
// (the header, an Ogg stream's last pages, a short MP3's frame headers: every ordinary file) is answered
// at once. Walked answers are kept for the file (its device, inode, size and change times), so that the
// same question about the same file is answered at once the next time; a file in an archive, which has
// no such identity, is walked again.
//
// The questions in flight are few (kMostQuestions): a new one waits for a free place, and one whose
// answer came and was not taken (its asker went away with a load or a restart) gives its place up first.
// A restart drops them all, stops their walks and forgets the answers kept. The worker's jobs share with the
// game's thread only the answer, written before the job's done flag is set.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/byte_source.h"
#include "platform/files/file_identity.h"

// A length in milliseconds (-1: no sound that plays), or not yet: ask again in a later frame.
struct SoundLengthAnswer {
    bool ready = true;
    int32_t milliseconds = -1;
};

class SoundLengthQuestions {
  public:
    static constexpr size_t kMostQuestions = 16;
    static constexpr size_t kMostAnswers = 64;

    SoundLengthQuestions() = default;
    ~SoundLengthQuestions();
    SoundLengthQuestions(const SoundLengthQuestions&) = delete;
    SoundLengthQuestions& operator=(const SoundLengthQuestions&) = delete;

    // The length of the sampled sound file that `source` reads from its start, opened for `name`;
    // `identity` is the disk file's (no file's for an archive entry).
    SoundLengthAnswer ask(const std::string& name, const platform::FileIdentity& identity,
                          std::unique_ptr<platform::ByteSource> source);
    // Drops every question in flight, stops its walk, and forgets the answers kept.
    void dropAll();

    size_t questionsInFlight() const { return questions_.size(); }

  private:
    class Walk;
    struct Question {
        std::string name;
        platform::FileIdentity identity;
        std::shared_ptr<Walk> walk;
    };
    struct Answer {
        platform::FileIdentity identity;
        int32_t milliseconds;
    };
    void remember(const platform::FileIdentity& identity, int32_t milliseconds);

    std::vector<Question> questions_;
    std::deque<Answer> answers_;
};

extern SoundLengthQuestions g_soundLengthQuestions;
