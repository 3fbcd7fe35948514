// What the game gives the sound-file worker for a sound file of the game folder: a question about its
// length (SoundLengthQuestions: asked frame after frame until answered, its walk waited for) and the
// preparation of a sound of each use (SoundPreparation, run directly on the file read through the file
// layer, as the worker runs it for a file too large to be read at once; the preparations from an image
// are the sound_effect target's, through the mixer).
//
// The input is written twice to the scratch folder: as it is, and followed by a hole (zeros that take
// no disk) that takes the file past every bound of the game thread's share of work, so that the share's
// limits meet every kind of file (an Ogg stream whose last page is not among the last bytes, an MP3
// whose frame headers take too much to scan). Each question must be answered within a few frames, with
// the length that a whole walk of the same file gives. No single allocation of a preparation may pass its
// cap (an effect's or music's) by more than the file's size and a mebibyte.
#include <sndfile.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/data_byte_source.h"
#include "data/file_size_limits.h"
#include "fuzz_support.h"
#include "platform/audio/sound_decoder.h"
#include "platform/audio/sound_file_worker.h"
#include "platform/audio/sound_preparation.h"
#include "platform/audio/stream_decoder.h"
#include "sound/sound_length_question.h"
#include "support/allocation_watch.h"
#include "support/sound_fixtures.h"

namespace {

constexpr char kAsItIs[] = "Sound/jobs.ogg";
constexpr char kPadded[] = "Sound/jobs-padded.ogg";
// Frames a question may take: its bounded open, its walk on the worker (waited for at each frame's end)
// and the open that hands its answer out take three.
constexpr int kMostFrames = 8;

[[noreturn]] void fail(const char* what, const char* name, long long a, long long b = 0) {
    std::fprintf(stderr, "sound_file_jobs: %s: %s (%lld, %lld)\n", name, what, a, b);
    std::abort();
}

std::unique_ptr<platform::ByteSource> openFile(const std::string& name,
                                               platform::FileIdentity* identity = nullptr) {
    return openDataByteSource(name, kMaxSoundFileBytes, identity);
}

// The whole answer, as a walk on the worker finds it, within what a question's answer can hold.
int32_t wholeLength(const char* name) {
    std::unique_ptr<platform::ByteSource> source = openFile(name);
    if (!source) fail("the file could not be opened through the file layer", name, 0);
    const int64_t length = platform::soundFileLengthMilliseconds(*source);
    return static_cast<int32_t>(std::clamp<int64_t>(length, -1, INT32_MAX));
}

void askBoth() {
    SoundLengthQuestions questions;  // a fresh one: no answer kept from an earlier input's file
    const SoundLengthQuestions::Opener open = [](const std::string& name, platform::FileIdentity& identity) {
        return openFile(name, &identity);
    };
    SoundLengthAnswer asItIs{false, -1};
    SoundLengthAnswer padded{false, -1};
    for (int frame = 0; frame < kMostFrames && !(asItIs.ready && padded.ready); ++frame) {
        if (!asItIs.ready) asItIs = questions.ask(kAsItIs, open);
        if (!padded.ready) padded = questions.ask(kPadded, open);
        platform::waitForSoundFileWorkForTests();
        questions.newFrame();
    }
    for (const auto& [name, answer] : {std::pair{kAsItIs, asItIs}, std::pair{kPadded, padded}}) {
        if (!answer.ready) fail("no answer within the frames", name, kMostFrames);
        const int32_t whole = wholeLength(name);
        if (answer.milliseconds != whole)
            fail("the question's answer is not the whole answer", name, answer.milliseconds, whole);
    }
    if (questions.questionsInFlight() != 0) fail("questions left in flight", kPadded, 0);
}

// Runs a preparation on this thread, as the worker would; its largest allocation within the cap of its
// use, the file's size and a mebibyte.
void prepare(platform::SoundUse use, std::shared_ptr<platform::SoundPreparation> job, int64_t fileBytes,
             const char* what) {
    AllocationWatch watch;
    job->run();
    job.reset();
    const int64_t cap = use == platform::SoundUse::Effect ? platform::kMostEffectSampleBytes
                                                          : platform::kMostMusicSampleBytes;
    if (AllocationWatch::watching() &&
        static_cast<int64_t>(watch.largest()) > cap + fileBytes + (int64_t{1} << 20))
        fail("one allocation past the cap", what, static_cast<long long>(watch.largest()), cap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    writeScratchFile(kAsItIs, bytes);
    writeScratchFile(kPadded, bytes);
    const auto paddedBytes = static_cast<int64_t>(size) + platform::kBoundedOpenBytes + 1;
    std::filesystem::resize_file(fuzzScratchFolder() + kPadded, static_cast<std::uintmax_t>(paddedBytes));
    askBoth();
    for (const platform::SoundUse use : {platform::SoundUse::Effect, platform::SoundUse::Music}) {
        prepare(use, std::make_shared<platform::SoundPreparation>(use, openFile(kPadded), kMaxSoundFileBytes),
                paddedBytes, "from the padded file");
    }
    return 0;
}

FuzzSeeds fuzzSeeds() {
    const std::vector<float> at44 = sineStereo(440, 44100, 4410);
    const std::string vorbis = encodeOggVorbis(sineStereo(330, 22050, 22050), 22050);
    const std::string opus =
        encodeWithSndfile(sineStereo(440, 48000, 4800), 48000, SF_FORMAT_OGG | SF_FORMAT_OPUS);
    const std::string mp3 = encodeWithSndfile(at44, 44100, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
    FuzzSeeds seeds = {
        {"wav", encodeWithSndfile(at44, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16)},
        {"wav-u8-mono-8000-1.5s", encodeByteWav(12000, 8000)},
        {"wav-1hz", encodeByteWav(16, 1)},
        // An effect past the cap by its header (read whole and played from its image), and one that passes
        // it as it is decoded.
        {"wav-1hz-past-the-cap", encodeByteWav(1500, 1)},
        {"flac-without-its-count-past-the-cap", silentMonoFlacWithoutItsCount(1500000, 8000)},
        {"aiff", encodeWithSndfile(at44, 44100, SF_FORMAT_AIFF | SF_FORMAT_PCM_24)},
        {"flac", encodeWithSndfile(at44, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16)},
        // Its length only a walk (a decode of every frame) tells.
        {"flac-without-its-count", flacWithoutItsCount(sineStereo(440, 8000, 8000), 8000)},
        {"ogg-vorbis", vorbis},
        {"ogg-opus", opus},
        {"mp3", mp3},
        // Streams cut short, and an MP3 behind an ID3v2 tag.
        {"ogg-vorbis-cut-short", vorbis.substr(0, vorbis.size() / 2)},
        {"ogg-opus-cut-short", opus.substr(0, opus.size() * 2 / 3)},
        {"mp3-cut-short", mp3.substr(0, mp3.size() / 2)},
        {"mp3-id3v2", withId3v2Tag(mp3)},
    };
    std::erase_if(seeds, [](const auto& seed) { return seed.second.empty(); });
    return seeds;
}
