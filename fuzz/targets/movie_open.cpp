// Movie opening and decoding from memory: the opener, the steps of the worker to the middle and past
// the end with the sound wanted, a seek back into the middle and the steps after it, as a movie
// picture would drive them.
#include "fuzz_support.h"
#include "platform/video/movie_decoder.h"
#include "support/movie_fixtures.h"

namespace {

using platform::video::MovieDecoder;

// Steps the decoder until it has nothing more to do for the wish (bounded: a hostile file may keep it
// busy for long).
void stepUntilIdle(MovieDecoder& movie, int64_t clockUs) {
    for (int i = 0; i < 20000; ++i) {
        if (movie.step({.clockUs = clockUs, .soundRoomFrames = 4800}) == MovieDecoder::Step::Idle) return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prepareFuzzProcess();
    auto movie = MovieDecoder::open(platform::memoryMovieSource(std::string(reinterpret_cast<const char*>(data), size)));
    if (!movie) return 0;
    const int64_t length = movie->lengthUs();
    movie->setAudioRate(1.5);
    stepUntilIdle(*movie, length / 2);
    stepUntilIdle(*movie, INT64_MAX / 2);
    movie->seek(length / 3);
    stepUntilIdle(*movie, length);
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
    // A still picture with music: frames far apart, the sound between them.
    TestMovie sparse = sound;
    sparse.frameColours = {0xFF0000, 0x00FF00};
    sparse.frameSlots = {0, 30};
    seeds.emplace_back("avi_sparse_frames", testMovieBytes(sparse, fuzzScratchFolder() + "seed_sparse.avi"));
    // Two Theora streams in one Ogg (the second is dropped by the demuxer).
    seeds.emplace_back("ogv_two_streams", manyStreamOggBytes(2, fuzzScratchFolder() + "seed_two.ogv"));
    // A minute of AAC sound between two frames, in MP4 and in AVI.
    seeds.emplace_back("mp4_long_sound", silentSparseMovieBytes(60, fuzzScratchFolder() + "seed_long.mp4"));
    seeds.emplace_back("avi_long_sound", silentSparseMovieBytes(60, fuzzScratchFolder() + "seed_long.avi"));
    // Theora packets of one byte after the first frame, in two Ogg files one after the other (a
    // chained Ogg, read through at the open as its frames are counted).
    const std::string tiny = tinyPacketOggBytes(40, fuzzScratchFolder() + "seed_tiny.ogv");
    seeds.emplace_back("ogv_tiny_packets_chained", tiny + tiny);
    // The same packets with no frame before them: nothing decodes, and the open reads through them all.
    seeds.emplace_back("ogv_tiny_packets_no_frame",
                       tinyPacketOggBytes(40, fuzzScratchFolder() + "seed_no_frame.ogv", false));
    // Frames far faster than any game shows them (a thousand a second): most are due before they are
    // decoded, and are passed over.
    TestMovie fast = plain;
    fast.framesPerSecond = 1000;
    fast.frameColours.assign(40, 0x00FF00);
    fast.frameColours.back() = 0xFF0000;
    seeds.emplace_back("avi_thousand_frames_a_second", testMovieBytes(fast, fuzzScratchFolder() + "seed_fast.avi"));
    return seeds;
}
