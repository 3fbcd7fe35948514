// Movie opening and decoding from memory: the opener, every frame in order, a seek back into the
// middle and the sound, as a movie picture would use them.
#include "fuzz_support.h"
#include "platform/video/movie_decoder.h"
#include "support/movie_fixtures.h"

#include <vector>

namespace {

// Frames are decoded into a buffer only up to this many pixels (the opener allows more).
constexpr int64_t kMaxDecodedPixels = int64_t{2048} * 2048;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    auto movie = platform::video::MovieDecoder::open(
        platform::memoryMovieSource(std::string(reinterpret_cast<const char*>(data), size)));
    if (!movie) return 0;
    const int64_t pixels = int64_t{movie->width()} * movie->height();
    if (pixels > kMaxDecodedPixels) return 0;
    std::vector<uint32_t> frame(static_cast<size_t>(pixels));
    std::vector<float> sound;
    const int64_t length = movie->lengthUs();
    movie->setAudioRate(1.5);
    movie->advanceTo(length / 2, frame.data(), movie->width());
    movie->advanceTo(INT64_MAX / 2, frame.data(), movie->width());
    movie->takeAudio(sound);
    movie->seek(length / 3, frame.data(), movie->width());
    movie->advanceTo(length, frame.data(), movie->width());
    movie->takeAudio(sound);
    return 0;
}

FuzzSeeds fuzzSeeds() {
    FuzzSeeds seeds;
    TestMovie plain{.width = 16, .height = 16, .framesPerSecond = 10, .frameColours = {0xFF0000, 0x00FF00, 0x0000FF}};
    seeds.emplace_back("avi", testMovieBytes(plain, fuzzScratchFolder() + "seed.avi"));
    TestMovie sound = plain;
    sound.toneHertz = 440;
    sound.keyFrameInterval = 2;
    seeds.emplace_back("avi_with_sound", testMovieBytes(sound, fuzzScratchFolder() + "seed_sound.avi"));
    // The other containers of the movie names: MPEG-1 in a program stream, Theora in Ogg.
    TestMovie mpeg = plain;
    mpeg.framesPerSecond = 25;
    seeds.emplace_back("mpg", testMovieBytes(mpeg, fuzzScratchFolder() + "seed.mpg"));
    TestMovie theora = plain;
    theora.width = theora.height = 32;
    seeds.emplace_back("ogv", testMovieBytes(theora, fuzzScratchFolder() + "seed.ogv"));
    return seeds;
}
