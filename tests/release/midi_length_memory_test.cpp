// The memory of MIDI files whose lengths a game asks, in the shipped configuration (its allocator
// above all): the files are read into large blocks and timed without a copy, and what the question
// took goes back to the system, with a synthesiser or without: at most the bound of what is kept for
// the next large file stays once the questions are answered, and nothing once no file has needed it
// for its time. The release's clock is stopped, so nothing depends on how long the test takes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "data/file_size_limits.h"
#include "platform/audio/audio.h"
#include "platform/audio/midi_synth.h"
#include "platform/audio/sound_file_worker.h"
#include "platform/files/files.h"
#include "platform/large_blocks.h"
#include "sound/sound_values.h"
#include "support/large_block_clock.h"
#include "support/midi_fixtures.h"
#include "support/report_test_support.h"

namespace {

constexpr long long MiB = 1 << 20;
// What the process may hold beyond the large blocks: the allocator's rounding and its own pages.
constexpr long long Slack = 16 * MiB;

long long residentBytes() {
    long long total = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return -1;
    const bool read = std::fscanf(statm, "%lld %lld", &total, &resident) == 2;
    std::fclose(statm);
    return read ? resident * sysconf(_SC_PAGESIZE) : -1;
}

TEST(ResidentMemory, LargeMidiFilesWhoseLengthsAreAskedGiveTheirMemoryBackWithAndWithoutASynthesiser) {
    StoppedLargeBlockClock clock;
    TempGameFolder folder;
    // MiB; past the 16 MiB a play takes, a file answers -1 and is not read.
    const int sizes[] = {3, 5, 9, 12, 14, 15, 17, 80};
    std::vector<std::string> names;
    std::vector<int64_t> lengths;
    for (int size : sizes) {
        int64_t milliseconds = 0;
        names.push_back("song" + std::to_string(size) + ".mid");
        folder.writeFile(names.back(), largeMidiFile(static_cast<size_t>(size * MiB), milliseconds));
        lengths.push_back(size * MiB > kMaxMidiFileBytes ? -1 : milliseconds);
    }
    ASSERT_TRUE(platform::startAudio(platform::AudioOutput::Offline));
    for (bool synthesiser : {false, true}) {
        SCOPED_TRACE(synthesiser ? "with a synthesiser" : "without one");
        if (synthesiser) {
            const int soundFont = platform::openRegularFile("/usr/share/sounds/sf2/default-GM.sf2");
            ASSERT_GE(soundFont, 0) << "scripts/install-deps installs the soundfont";
            const bool opened = platform::openMidiSynth(soundFont);
            close(soundFont);
            ASSERT_TRUE(opened);
        }
        clock.advance(platform::kSpareLargeBlockTime);
        const long long before = residentBytes();
        for (size_t k = 0; k < names.size(); ++k) {
            // Files of more than a megabyte are timed on the sound-file worker: asked again, frame by
            // frame, until the answer is there.
            SoundLengthAnswer answer = askSoundFileLength(names[k]);
            for (int frame = 0; frame < 100 && !answer.ready; ++frame) {
                platform::waitForSoundFileWorkForTests();
                g_soundLengthQuestions.newFrame();
                answer = askSoundFileLength(names[k]);
            }
            EXPECT_TRUE(answer.ready) << names[k];
            EXPECT_EQ(answer.milliseconds, lengths[k]) << names[k];
        }
        // Answered: what passes the bound is already gone.
        clock.release();
        EXPECT_LE(platform::spareLargeBlockBytes(), platform::kSpareLargeBlockBytes);
        EXPECT_LE(residentBytes(), before + static_cast<long long>(platform::kSpareLargeBlockBytes) + Slack);
        // Idle for the time blocks are kept: the rest is gone too.
        clock.advance(platform::kSpareLargeBlockTime);
        EXPECT_EQ(platform::spareLargeBlockBytes(), 0u);
        const long long after = residentBytes();
        EXPECT_LE(after, before + Slack);
        std::printf("%s: %lld MiB resident before the questions, %lld MiB once idle\n",
                    synthesiser ? "with a synthesiser" : "without one", before / MiB, after / MiB);
    }
    platform::closeMidiSynth();
    platform::stopAudio();
}

}  // namespace
