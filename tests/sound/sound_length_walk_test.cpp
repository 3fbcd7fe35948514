// Sound files whose length takes a walk through the file (here an Ogg stream followed by megabytes of
// zeros, as an interrupted copy leaves it), in a running game. The string command's length query waits
// for the walk frame by frame while the frames and the game's other events go on, and an ordinary file
// is answered in the frame it is asked; the same question again is answered at once; a restart while a
// walk runs drops it. Music of such a file, too large to be read in a frame, plays once the worker has
// read it, with the length the question gives.
//
// Many questions at once: asked in one frame by a hundred parallel events, or directly of a queue of
// questions about files the test holds, they are all answered right, taken from the queue in the order
// asked, within each frame's budget of bytes read on the game's thread; those that wait for a place for
// their walk open and read nothing; those whose askers went away hold neither places nor the queue.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../data/scratch_folder.h"
#include "data/data_byte_source.h"
#include "platform/audio/audio.h"
#include "platform/audio/sound_file_worker.h"
#include "platform/audio/stream_decoder.h"
#include "sound/sound_length_question.h"
#include "sound/sound_manager.h"
#include "sound/sound_test_game.h"
#include "sound/sound_values.h"
#include "support/counted_source.h"
#include "support/event_builder.h"
#include "support/midi_fixtures.h"
#include "support/runtime_harness.h"
#include "support/sound_fixtures.h"

namespace {

constexpr int32_t V0 = 2000000;  // normal variables
constexpr int32_t S0 = 3000000;  // string variables
constexpr off_t kTail = off_t{20} << 20;
// The zeros after the stream in the files of the many questions: enough to need a walk.
constexpr size_t kShortTail = size_t{2} << 20;

// Ogg streams of 250, 500, 750 and 1000 ms, as the files of the many questions hold them.
const std::vector<std::string>& quarterSecondOggs() {
    static const std::vector<std::string> oggs = [] {
        std::vector<std::string> made;
        for (int quarters = 1; quarters <= 4; ++quarters)
            made.push_back(encodeOggVorbis(sineStereo(330, 44100, 44100 * quarters / 4, 0.3f), 44100));
        return made;
    }();
    return oggs;
}

// What a walk through the whole file tells.
int32_t wholeLength(const std::string& bytes) {
    CountedSource source(bytes);
    return static_cast<int32_t>(platform::soundFileLengthMilliseconds(source));
}

// A string operation that stores the answer of a query in a string variable.
void query(EventListBuilder& b, int32_t target, const std::string& text) {
    b.add(122, {target, 5 << 8, 0}, {text});
}
void assign(EventListBuilder& b, int32_t target, int32_t value) {
    b.add(121, {target, value, 0, 0});
}

// A game whose opening event runs `opening` once and whose parallel event counts the frames in V0 + 2;
// Data holds "plain.ogg" (1.5 s) and "tail.ogg", the same followed by 20 MiB of zeros (a hole of the file).
class SoundLengthWalk : public ::testing::Test {
  protected:
    // `more`: further common events, after the two.
    void start(EventListBuilder& opening, const std::vector<CommonEvent>& more = {}) {
        GameFolderPlan plan;
        plan.soundLists[0] = {"plain.ogg"};
        std::vector<EventCommand> once = opening.build();
        once.insert(once.begin(), EventListBuilder().add(121, {V0, 1, 0, 0}).build().front());
        plan.commonEvents.push_back(autoStartCommonEvent(once));
        CommonEvent frames;
        frames.trigger = 0x03;  // parallel, always
        EventListBuilder count;
        count.add(121, {V0 + 2, 1, 0, 1 << 8});  // += 1
        frames.commands = count.build();
        plan.commonEvents.push_back(frames);
        plan.commonEvents.insert(plan.commonEvents.end(), more.begin(), more.end());
        ASSERT_TRUE(writeGameFolder(folder.path(), plan));
        const std::string ogg = encodeOggVorbis(sineStereo(330, 44100, 44100 * 3 / 2, 0.3f), 44100);
        folder.write("Data/plain.ogg", ogg);
        folder.write("Data/tail.ogg", ogg);
        ASSERT_EQ(truncate((folder / "Data/tail.ogg").c_str(), static_cast<off_t>(ogg.size()) + kTail), 0);
        ASSERT_EQ(harness.start(folder.path()), 0);
        mapFrames.emplace_back(std::make_unique<MapSceneFrames>());
    }
    void TearDown() override {
        mapFrames.clear();
        harness.stop();
    }
    // Steps frames until the opening event has started (its first command sets V0).
    void stepUntilTheOpeningRan() {
        for (int i = 0; i < 10 && harness.number(V0) == 0; ++i) harness.stepNextFrame();
        ASSERT_EQ(harness.number(V0), 1);
    }

    ScratchFolder folder;
    RuntimeHarness harness;
    std::vector<std::unique_ptr<MapSceneFrames>> mapFrames;
};

TEST_F(SoundLengthWalk, TheAnswerComesFramesLaterWhileTheFramesGoOn) {
    EventListBuilder opening;
    query(opening, S0, "<<GET_SOUNDTIME>>plain.ogg");
    query(opening, S0 + 1, "<<GET_SOUNDTIME>>tail.ogg");
    query(opening, S0 + 2, "<<GET_SOUNDTIME>>tail.ogg");
    assign(opening, V0 + 1, 1);
    start(opening);
    stepUntilTheOpeningRan();
    // The ordinary file is answered in the frame it is asked; the walk's question waits.
    EXPECT_EQ(harness.text(S0), "1500");
    EXPECT_EQ(harness.text(S0 + 1), "");
    EXPECT_EQ(harness.number(V0 + 1), 0);
    EXPECT_EQ(g_soundLengthQuestions.questionsInFlight(), 1u);
    const int32_t framesBefore = harness.number(V0 + 2);
    harness.stepNextFrame();
    platform::waitForSoundFileWorkForTests();
    harness.stepNextFrame();
    // The walk's answer, and the same question again at once, in one frame.
    EXPECT_EQ(harness.text(S0 + 1), "1500");
    EXPECT_EQ(harness.text(S0 + 2), "1500");
    EXPECT_EQ(harness.number(V0 + 1), 1);
    EXPECT_EQ(harness.number(V0 + 2), framesBefore + 2);
    EXPECT_EQ(g_soundLengthQuestions.questionsInFlight(), 0u);
}

TEST_F(SoundLengthWalk, ARestartWhileAWalkRunsDropsIt) {
    EventListBuilder opening;
    query(opening, S0, "<<GET_SOUNDTIME>>tail.ogg");
    assign(opening, V0 + 1, 1);
    start(opening);
    stepUntilTheOpeningRan();
    EXPECT_EQ(g_soundLengthQuestions.questionsInFlight(), 1u);
    harness.requestRestart();
    harness.stepNextFrame();  // the restart, and the new game's opening asks again
    EXPECT_EQ(g_soundLengthQuestions.questionsInFlight(), 1u);
    for (int i = 0; i < 3 && harness.number(V0 + 1) == 0; ++i) {
        platform::waitForSoundFileWorkForTests();
        harness.stepNextFrame();
    }
    EXPECT_EQ(harness.text(S0), "1500");
    EXPECT_EQ(harness.number(V0 + 1), 1);
    EXPECT_EQ(g_soundLengthQuestions.questionsInFlight(), 0u);
}

// The walk reads its file on the worker while the game's thread opens and closes others through the
// same file layer (a check for the thread sanitizer: the layer's tables are shared).
TEST_F(SoundLengthWalk, AWalkReadsOnWhileTheGamesThreadOpensAndClosesFiles) {
    EventListBuilder opening;
    start(opening);
    SoundLengthAnswer answer = askSoundFileLength("tail.ogg");
    EXPECT_FALSE(answer.ready);
    for (int opened = 0; !answer.ready && opened < 100000; ++opened) {
        EXPECT_NE(openDataByteSource("Data/plain.ogg"), nullptr);
        if (opened % 64 == 63) answer = askSoundFileLength("tail.ogg");
    }
    platform::waitForSoundFileWorkForTests();
    if (!answer.ready) answer = askSoundFileLength("tail.ogg");
    EXPECT_TRUE(answer.ready);
    EXPECT_EQ(answer.milliseconds, 1500);
}

TEST_F(SoundLengthWalk, MusicTooLargeToReadInAFramePlaysOnceReadWithTheQuestionsLength) {
    EventListBuilder opening;
    // BGM by file name, from 700 ms on.
    opening.add(140, {0 | (0 << 4) | (2 << 24), 0, 0, 700, 0, 0, 0}, {"tail.ogg"});
    query(opening, S0, "<<GET_SOUNDTIME>>tail.ogg");
    assign(opening, V0 + 1, 1);
    start(opening);
    stepUntilTheOpeningRan();
    const int handle = g_soundManager.bgmHandle;
    ASSERT_NE(handle, 0);
    EXPECT_EQ(platform::soundPlayingState(handle), 1);
    EXPECT_EQ(platform::soundFrequency(handle), 44100);
    for (int i = 0; i < 3 && harness.number(V0 + 1) == 0; ++i) {
        platform::waitForSoundFileWorkForTests();
        harness.stepNextFrame();
    }
    EXPECT_EQ(harness.text(S0), "1500");
    EXPECT_EQ(platform::soundLengthMilliseconds(handle), 1500);
    EXPECT_EQ(platform::soundPlayingState(handle), 1);
    EXPECT_EQ(g_soundManager.bgmHandle, handle);
}

// A hundred parallel events ask, in the same frame, each about its own file: every fourth an ordinary
// file, the others followed by zeros (a walk each).
TEST_F(SoundLengthWalk, AHundredEventsAskingInOneFrameAreAllAnsweredRightWithinEachFramesBudget) {
    constexpr int kFiles = 100;
    std::vector<CommonEvent> askers;
    std::vector<int32_t> expected;
    for (int k = 0; k < kFiles; ++k) {
        const std::string name = "many" + std::to_string(k) + ".ogg";
        std::string bytes = quarterSecondOggs()[static_cast<size_t>(k) % 4];
        if (k % 4 != 0) bytes.resize(bytes.size() + kShortTail);
        folder.write("Data/" + name, bytes);
        expected.push_back(wholeLength(bytes));
        CommonEvent asker;
        asker.trigger = 0x03;  // parallel, always
        EventListBuilder ask;
        query(ask, S0 + k, "<<GET_SOUNDTIME>>" + name);
        ask.add(180, {100000});  // then waits: one question each
        asker.commands = ask.build();
        askers.push_back(asker);
    }
    EventListBuilder opening;
    start(opening, askers);
    const auto answered = [&] {
        for (int k = 0; k < kFiles; ++k)
            if (harness.text(S0 + k).empty()) return false;
        return true;
    };
    int frames = 0;
    for (; frames < 400 && !answered(); ++frames) {
        harness.stepNextFrame();
        EXPECT_LE(g_soundLengthQuestions.lastFrameWork().bytes, SoundLengthQuestions::kFrameReadBudget);
        platform::waitForSoundFileWorkForTests();
    }
    ASSERT_TRUE(answered()) << frames << " frames";
    for (int k = 0; k < kFiles; ++k) EXPECT_EQ(harness.text(S0 + k), std::to_string(expected[k])) << k;
    EXPECT_GT(frames, 2);  // the bounded opens did not all fit in one frame's budget
    EXPECT_EQ(g_soundLengthQuestions.questionsInFlight(), 0u);
}

// Reads from the test's thread go through; those of any other (the walks on the worker) wait while the
// gate is closed.
class Gate {
  public:
    void close() {
        std::lock_guard<std::mutex> hold(lock_);
        open_ = false;
    }
    void open() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            open_ = true;
        }
        opened_.notify_all();
    }
    void pass() {
        std::unique_lock<std::mutex> hold(lock_);
        opened_.wait(hold, [this] { return open_; });
    }

  private:
    std::mutex lock_;
    std::condition_variable opened_;
    bool open_ = true;
};

// A file of the test read through the questions: what the test's thread (the game's) reads is counted.
class GameFileSource final : public platform::ByteSource {
  public:
    GameFileSource(CountedSource file, Gate& gate, int64_t& gameThreadBytes)
        : file_(std::move(file)), gate_(gate), gameThreadBytes_(gameThreadBytes) {}
    int64_t read(void* buffer, int64_t size) override {
        const bool gameThread = std::this_thread::get_id() == gameThread_;
        if (!gameThread) gate_.pass();
        const int64_t got = file_.read(buffer, size);
        if (gameThread && got > 0) gameThreadBytes_ += got;
        return got;
    }
    int64_t seek(int64_t offset, int origin) override { return file_.seek(offset, origin); }
    int64_t size() override { return file_.size(); }

  private:
    CountedSource file_;
    Gate& gate_;
    int64_t& gameThreadBytes_;
    const std::thread::id gameThread_ = std::this_thread::get_id();
};

// A queue of questions of its own, asked directly, frame by frame, about files named "qNNN.ogg": the
// Ogg streams above, every fourth alone, the others followed by zeros; each name a disk file of its own
// identity. The opener counts its opens and keeps the order in which the names were first opened.
class SoundLengthQueue : public ::testing::Test {
  protected:
    void SetUp() override {
        for (size_t k = 0; k < 4; ++k) {
            const std::string& ogg = quarterSecondOggs()[k];
            plain.push_back(std::make_unique<SparseFile>(
                static_cast<int64_t>(ogg.size()), std::vector<std::pair<int64_t, std::string>>{{0, ogg}}));
            tailed.push_back(
                std::make_unique<SparseFile>(static_cast<int64_t>(ogg.size() + kShortTail),
                                             std::vector<std::pair<int64_t, std::string>>{{0, ogg}}));
            ASSERT_TRUE(plain.back()->ok() && tailed.back()->ok());
            std::string withTail = ogg;
            withTail.resize(ogg.size() + kShortTail);
            lengths[0][k] = wholeLength(ogg);
            lengths[1][k] = wholeLength(withTail);
        }
    }
    void TearDown() override {
        gate.open();
        platform::waitForSoundFileWorkForTests();
        questions.dropAll();
    }

    static std::string nameOf(int k) {
        char name[16];
        std::snprintf(name, sizeof name, "q%03d.ogg", k);
        return name;
    }
    // Names 0..count-1, in order.
    static std::vector<std::string> names(int count, int from = 0) {
        std::vector<std::string> made;
        for (int k = from; k < from + count; ++k) made.push_back(nameOf(k));
        return made;
    }
    static int numberOf(const std::string& name) { return std::stoi(name.substr(1, 3)); }
    static bool walked(int k) { return k % 4 != 0; }
    // What the file of a name holds: an Ogg stream, and zeros after it or not. A file rewritten (its
    // version raised) holds the other stream, and zeros where there were none or none where there were.
    size_t contentOf(const std::string& name, bool& withTail) const {
        const int k = numberOf(name);
        const auto found = versions.find(name);
        const int version = found == versions.end() ? 0 : found->second;
        withTail = walked(k) != (version % 2 == 1);
        return static_cast<size_t>(k + version) % 4;
    }
    int32_t expected(const std::string& name) const {
        bool withTail = false;
        const size_t content = contentOf(name, withTail);
        return lengths[withTail ? 1 : 0][content];
    }

    SoundLengthQuestions::Opener opener() {
        return [this](const std::string& name,
                      platform::FileIdentity& identity) -> std::unique_ptr<platform::ByteSource> {
            ++opens;
            if (std::find(firstOpens.begin(), firstOpens.end(), name) == firstOpens.end())
                firstOpens.push_back(name);
            bool withTail = false;
            const size_t content = contentOf(name, withTail);
            const SparseFile& file = *(withTail ? tailed : plain)[content];
            identity = {};
            identity.device = 1;
            identity.inode = static_cast<ino_t>(numberOf(name) + 1);
            identity.size = static_cast<off_t>(file.size());
            identity.modified.tv_sec = versions.contains(name) ? versions.at(name) : 0;
            return std::make_unique<GameFileSource>(file.source(), gate, gameThreadBytes);
        };
    }

    // One frame: each of `askers` asks, in that order; those answered are moved to `answers`. The
    // frame's bytes read by the game's thread, and its opens, to the caller.
    void frame(std::vector<std::string>& askers, int64_t& bytes, size_t& opened, size_t& handedOut) {
        const int64_t bytesBefore = gameThreadBytes;
        const size_t opensBefore = opens;
        handedOut = 0;
        std::erase_if(askers, [&](const std::string& name) {
            const SoundLengthAnswer answer = questions.ask(name, opener());
            if (!answer.ready) return false;
            answers[name] = answer.milliseconds;
            ++handedOut;
            return true;
        });
        questions.newFrame();
        bytes = gameThreadBytes - bytesBefore;
        opened = opens - opensBefore;
    }
    void expectEveryAnswerRight(const std::vector<std::string>& asked) {
        for (const std::string& name : asked) {
            ASSERT_TRUE(answers.contains(name)) << name;
            EXPECT_EQ(answers[name], expected(name)) << name;
        }
    }

    SoundLengthQuestions questions;
    std::vector<std::unique_ptr<SparseFile>> plain, tailed;
    int32_t lengths[2][4] = {};
    Gate gate;
    int64_t gameThreadBytes = 0;
    size_t opens = 0;
    std::vector<std::string> firstOpens;
    std::map<std::string, int32_t> answers;
    std::map<std::string, int> versions;
};

TEST_F(SoundLengthQueue, AHundredQuestionsInOneFrameAreAnsweredRightInOrderWithinEachFramesBudget) {
    const std::vector<std::string> asked = names(100);
    std::vector<std::string> askers = asked;
    std::mt19937 shuffle(110);
    int64_t bytes = 0;
    size_t opened = 0, handedOut = 0;
    for (int f = 0; f < 200 && !askers.empty(); ++f) {
        // After the first frame the askers come in any order: the queue's head goes first all the same.
        if (f > 0) std::shuffle(askers.begin(), askers.end(), shuffle);
        frame(askers, bytes, opened, handedOut);
        EXPECT_LE(bytes, SoundLengthQuestions::kFrameReadBudget) << "frame " << f;
        // An open for each question taken from the queue, and one for each answer handed out later.
        EXPECT_LE(opened, SoundLengthQuestions::kMostTurnsPerFrame + handedOut) << "frame " << f;
        platform::waitForSoundFileWorkForTests();
    }
    EXPECT_TRUE(askers.empty());
    expectEveryAnswerRight(asked);
    EXPECT_EQ(firstOpens, asked);
    EXPECT_EQ(questions.questionsInFlight(), 0u);
}

TEST_F(SoundLengthQueue, QuestionsWaitingForAPlaceOpenAndReadNothingThenAllAreAnswered) {
    gate.close();  // the walks hold their places
    const std::vector<std::string> asked = names(40);
    std::vector<std::string> askers = asked;
    int64_t bytes = 0;
    size_t opened = 0, handedOut = 0;
    // The questions are taken in order, the ordinary ones (every fourth) answered and the others given a
    // place for their walk, until the first that finds none holds the queue.
    std::vector<std::string> taken;
    size_t ordinary = 0;
    for (int k = 0; taken.size() - ordinary <= SoundLengthQuestions::kMostWalks; ++k) {
        taken.push_back(nameOf(k));
        if (!walked(k)) ++ordinary;
    }
    for (int f = 0; f < 50 && firstOpens.size() < taken.size(); ++f) frame(askers, bytes, opened, handedOut);
    ASSERT_EQ(firstOpens, taken);
    EXPECT_EQ(answers.size(), ordinary);
    for (int f = 0; f < 10; ++f) {
        frame(askers, bytes, opened, handedOut);
        EXPECT_EQ(bytes, 0) << "frame " << f;
        EXPECT_EQ(opened, 0u) << "frame " << f;
        EXPECT_EQ(handedOut, 0u) << "frame " << f;
    }
    EXPECT_EQ(firstOpens.size(), taken.size());
    gate.open();
    for (int f = 0; f < 200 && !askers.empty(); ++f) {
        platform::waitForSoundFileWorkForTests();
        frame(askers, bytes, opened, handedOut);
        EXPECT_LE(bytes, SoundLengthQuestions::kFrameReadBudget) << "frame " << f;
    }
    EXPECT_TRUE(askers.empty());
    expectEveryAnswerRight(asked);
    EXPECT_EQ(firstOpens, asked);
}

// The askers of sixteen walks go away while the walks hold every place: a later question waits only
// until they are dropped. A walk done whose asker went away leaves its answer for the file, and an
// ordinary file's answer nobody takes is dropped too.
TEST_F(SoundLengthQueue, QuestionsWhoseAskersWentAwayHoldNeitherPlacesNorTheQueue) {
    gate.close();
    std::vector<std::string> gone;
    for (int k = 1; gone.size() < SoundLengthQuestions::kMostWalks; ++k)
        if (walked(k)) gone.push_back(nameOf(k));
    int64_t bytes = 0;
    size_t opened = 0, handedOut = 0;
    for (int f = 0; f < 50 && firstOpens.size() < gone.size(); ++f) {
        std::vector<std::string> askers = gone;
        frame(askers, bytes, opened, handedOut);
    }
    ASSERT_EQ(firstOpens, gone);
    // Now only the late question is asked; the sixteen are no longer.
    std::vector<std::string> late = {nameOf(101)};
    size_t waited = 0;
    for (; waited < 2 * SoundLengthQuestions::kFramesUnasked && questions.questionsInFlight() > 1; ++waited)
        frame(late, bytes, opened, handedOut);
    EXPECT_EQ(questions.questionsInFlight(), 1u);
    EXPECT_LE(waited, SoundLengthQuestions::kFramesUnasked + 2);
    gate.open();
    for (int f = 0; f < 20 && !late.empty(); ++f) {
        platform::waitForSoundFileWorkForTests();
        frame(late, bytes, opened, handedOut);
    }
    expectEveryAnswerRight({nameOf(101)});

    // A walk done that nobody takes: dropped, its answer kept for the file, which is answered at once
    // the next time without a byte read.
    std::vector<std::string> once = {nameOf(103)};
    frame(once, bytes, opened, handedOut);
    EXPECT_EQ(once.size(), 1u);
    platform::waitForSoundFileWorkForTests();
    for (size_t f = 0; f <= SoundLengthQuestions::kFramesUnasked; ++f) questions.newFrame();
    EXPECT_EQ(questions.questionsInFlight(), 0u);
    answers.clear();
    std::vector<std::string> again = {nameOf(103)};
    frame(again, bytes, opened, handedOut);
    EXPECT_EQ(bytes, 0);
    expectEveryAnswerRight({nameOf(103)});
}

// A file that changes after its question was taken from the queue (rewritten or replaced while its walk
// runs, or once the walk has answered and before the asker takes the answer, or after a walked answer was
// kept for it) is asked about anew: the answer handed out is the file's as it is.
TEST_F(SoundLengthQueue, AnAnswerIsHandedOutOnlyForTheFileAsItIs) {
    enum class Change { WhileTheWalkRuns, BeforeTheAnswerIsTaken, AfterTheAnswerWasKept };
    const struct {
        const char* what;
        Change when;
    } cases[] = {
        {"while the walk runs", Change::WhileTheWalkRuns},
        {"before the answer is taken", Change::BeforeTheAnswerIsTaken},
        {"after the answer was kept", Change::AfterTheAnswerWasKept},
    };
    int k = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = nameOf(k);
        k += 4;  // a walk each
        std::vector<std::string> askers = {name};
        int64_t bytes = 0;
        size_t opened = 0, handedOut = 0;
        gate.close();
        frame(askers, bytes, opened, handedOut);
        ASSERT_EQ(askers.size(), 1u);
        const int32_t before = expected(name);
        if (c.when == Change::WhileTheWalkRuns) versions[name] = 1;
        gate.open();
        platform::waitForSoundFileWorkForTests();
        questions.newFrame();  // the walk's answer is there
        if (c.when == Change::BeforeTheAnswerIsTaken) versions[name] = 1;
        if (c.when == Change::AfterTheAnswerWasKept) {
            frame(askers, bytes, opened, handedOut);
            EXPECT_EQ(answers[name], before);
            versions[name] = 1;
            askers = {name};
        }
        ASSERT_NE(expected(name), before);
        for (int f = 0; f < 5 && !askers.empty(); ++f) {
            frame(askers, bytes, opened, handedOut);
            platform::waitForSoundFileWorkForTests();
        }
        expectEveryAnswerRight({name});
        EXPECT_EQ(questions.questionsInFlight(), 0u);
    }
}

}  // namespace

namespace {

class MidiLengthQuestion : public SoundTestGame {};

// A MIDI file of up to a megabyte is read and timed in the frame it is asked; a larger one (up to the
// 16 MiB a play takes) on the sound-file worker, the question asked again frame by frame, with the same
// answer a play reports.
TEST_F(MidiLengthQuestion, ASmallFileIsTimedAtOnceALargeOneOnTheWorker) {
    int64_t small = 0, large = 0;
    folder.writeFile("small.mid", largeMidiFile(200 * 1024, small));
    folder.writeFile("large.mid", largeMidiFile(size_t{3} << 20, large));
    SoundLengthAnswer answer = askSoundFileLength("small.mid");
    EXPECT_TRUE(answer.ready);
    EXPECT_EQ(answer.milliseconds, small);
    answer = askSoundFileLength("large.mid");
    EXPECT_FALSE(answer.ready);
    for (int frame = 0; frame < 100 && !answer.ready; ++frame) {
        platform::waitForSoundFileWorkForTests();
        g_soundLengthQuestions.newFrame();
        answer = askSoundFileLength("large.mid");
    }
    EXPECT_TRUE(answer.ready);
    EXPECT_EQ(answer.milliseconds, large);
}

}  // namespace
