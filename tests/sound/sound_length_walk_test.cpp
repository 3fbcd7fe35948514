// Sound files whose length takes a walk through the file (here an Ogg stream followed by megabytes of
// zeros, as an interrupted copy leaves it), in a running game. The string command's length query waits
// for the walk frame by frame while the frames and the game's other events go on, and an ordinary file
// is answered in the frame it is asked; the same question again is answered at once; a restart while a
// walk runs drops it. Music of such a file, too large to be read in a frame, plays once the worker has
// read it, with the length the question gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../data/scratch_folder.h"
#include "data/data_byte_source.h"
#include "platform/audio/audio.h"
#include "platform/audio/sound_file_worker.h"
#include "sound/sound_length_question.h"
#include "sound/sound_manager.h"
#include "sound/sound_values.h"
#include "support/event_builder.h"
#include "support/runtime_harness.h"
#include "support/sound_fixtures.h"

namespace {

constexpr int32_t V0 = 2000000;  // normal variables
constexpr int32_t S0 = 3000000;  // string variables
constexpr off_t kTail = off_t{20} << 20;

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
    void start(EventListBuilder& opening) {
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

}  // namespace
