// Sound effects in a game: a long one is made ready off the game's thread while the frames go on and is
// played once ready, then again at once; a load that failed is not read again until its file changes; an
// effect refused as too long is told once; and the effects kept loaded stay within their budget, the
// least recently used let go first.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>

#include "platform/audio/audio.h"
#include "platform/audio/sound_file_worker.h"
#include "sound/sound_manager.h"
#include "sound/sound_test_game.h"
#include "support/sound_fixtures.h"
#include "support/thread_reads.h"

namespace {

class EffectLoadTest : public SoundTestGame {
  protected:
    static std::vector<float> render(int frames) {
        std::vector<float> out(static_cast<size_t>(frames) * 2);
        platform::renderAudio(out.data(), frames);
        return out;
    }
};

TEST_F(EffectLoadTest, ALongEffectIsMadeReadyOffTheFrameAndThenPlaysAtOnce) {
    // Two minutes of Vorbis, as an author may well use as an effect.
    folder.writeFile("long.ogg", encodeOggVorbis(sineStereo(330, 22050, 22050 * 120, 0.3f), 22050));
    setRow(SoundSe, 0, "long.ogg");
    g_soundManager.play(SoundSe, 0, 0, 0, 0);
    const int handle = rowHandle(SoundSe, 0);
    ASSERT_GT(handle, 0);
    EXPECT_TRUE(platform::soundInPreparation(handle));
    EXPECT_EQ(platform::soundFrequency(handle), 22050);  // its rate is known from its headers
    // The frames go on meanwhile; the play waits in the queue, its sound counted as playing.
    updates(3);
    EXPECT_EQ(g_soundManager.seQueue.size(), 1u);
    EXPECT_EQ(platform::soundPlayingState(handle), 1);
    platform::waitForSoundFileWorkForTests();
    updates();
    render(4800);
    EXPECT_GT(platform::soundPositionMilliseconds(handle), 0);
    // Played again while it plays: the same sound, from the top in the next update.
    g_soundManager.play(SoundSe, 0, 0, 0, 0);
    EXPECT_EQ(rowHandle(SoundSe, 0), handle);
    EXPECT_FALSE(platform::soundInPreparation(handle));
    updates();
    EXPECT_EQ(platform::soundPositionMilliseconds(handle), 0);
    EXPECT_EQ(platform::soundPlayingState(handle), 1);
}

TEST_F(EffectLoadTest, AFailedLoadIsNotReadAgainUntilItsFileChanges) {
    if (bytesReadByThisThread() < 0) GTEST_SKIP() << "the kernel counts no thread's reads";
    // A WAV header over a megabyte that no decoder reads (read on the game's thread), the start of an Ogg
    // stream followed by two megabytes without a page (found out on the worker), and a MIDI file named as
    // an effect.
    folder.writeFile("nothing.wav",
                     std::string("RIFF\xff\xff\xff\x7fWAVE", 12) + std::string(1 << 20, '\x7f'));
    folder.writeFile("nothing.ogg", "OggS" + std::string(2 << 20, '\x7f'));
    folder.writeFile("tune.mid", std::string(2 << 20, 'M'));
    setRow(SoundSe, 0, "nothing.ogg");
    setRow(SoundSe, 1, "tune.mid");
    setRow(SoundSe, 2, "nothing.wav");
    for (int row : {0, 1, 2}) {
        SCOPED_TRACE(row);
        g_soundManager.play(SoundSe, row, 0, 0, 0);
        platform::waitForSoundFileWorkForTests();
        updates(2);
        const int64_t before = bytesReadByThisThread();
        for (int play = 0; play < 5; ++play) {
            g_soundManager.play(SoundSe, row, 0, 0, 0);
            platform::waitForSoundFileWorkForTests();
            updates(2);
        }
        EXPECT_LT(bytesReadByThisThread() - before, 16 * 1024);
        EXPECT_EQ(rowHandle(SoundSe, row), 0);
    }
    EXPECT_TRUE(reported("SEにMIDIが設定されています"));
    // Rewritten as a sound, the file is read and plays.
    writeSound("nothing.wav", 4800);
    g_soundManager.play(SoundSe, 2, 0, 0, 0);
    EXPECT_GT(rowHandle(SoundSe, 2), 0);
}

TEST_F(EffectLoadTest, AnEffectTooLongToHoldIsToldOnceAndNotReadAgain) {
    const std::string flac = flacWithoutItsCount(sineStereo(440, 8000, 8000 * 200), 8000);
    if (flac.empty()) GTEST_SKIP() << "the system's libsndfile writes no FLAC";
    folder.writeFile("long.flac", flac);
    setRow(SoundSe, 0, "long.flac");
    for (int play = 0; play < 3; ++play) {
        g_soundManager.play(SoundSe, 0, 0, 0, 0);
        platform::waitForSoundFileWorkForTests();
        updates(2);
    }
    int told = 0;
    for (const std::string& report : ReportCapture::reports())
        if (report.find("long.flac") != std::string::npos) ++told;
    EXPECT_EQ(told, 1);
    EXPECT_EQ(rowHandle(SoundSe, 0), 0);
}

TEST_F(EffectLoadTest, LoadedEffectsStayWithinTheirBudgetTheLeastRecentlyUsedGoingFirst) {
    // Four effects of 0.9 s: 345,600 bytes each at the mixer's rate; room for three.
    for (int row = 0; row < 4; ++row) {
        writeSound("e" + std::to_string(row) + ".wav", 43200);
        setRow(SoundSe, row, "e" + std::to_string(row) + ".wav");
    }
    g_soundManager.loadedEffectBudget = 3 * 345600;
    for (int row : {0, 1, 2}) g_soundManager.loadFile(SoundSe, row);  // preloaded, as the sound command does
    updates();
    g_soundManager.play(SoundSe, 0, 5, 0, 0);  // row 0 used again (waiting to play): row 1 is the oldest
    g_soundManager.loadFile(SoundSe, 3);
    updates();
    EXPECT_GT(rowHandle(SoundSe, 0), 0);
    EXPECT_EQ(rowHandle(SoundSe, 1), 0);
    EXPECT_GT(rowHandle(SoundSe, 2), 0);
    EXPECT_GT(rowHandle(SoundSe, 3), 0);
    // A row let go loads again at its next use.
    g_soundManager.play(SoundSe, 1, 0, 0, 0);
    EXPECT_GT(rowHandle(SoundSe, 1), 0);
}

}  // namespace
