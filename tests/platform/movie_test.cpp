// Movies on images: a short movie made by FFmpeg's encoder at test time decodes to the colours of its
// frames at their times, plays by the time it is given at its speed, seeks, pauses, ends, and sends
// its sound through the mixer at its volume, whole however far apart its frames; what it holds comes
// from the image budget; an open can be cut short; bytes that are no movie open nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/events.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/image_budget.h"
#include "platform/video/movie.h"
#include "platform/video/movie_decoder.h"
#include "platform/video/movie_interrupt.h"
#include "platform/window.h"
#include "support/movie_fixtures.h"
#include "support/sample_payloads.h"

namespace {

// Red, green, blue, white, black, yellow, cyan, magenta: 0.8 s at 10 frames a second.
const std::vector<uint32_t> kColours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF,
                                        0x000000, 0xFFFF00, 0x00FFFF, 0xFF00FF};

class MovieTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(platform::startGraphics(32, 32));
        ASSERT_TRUE(platform::startAudio(platform::AudioOutput::Offline));
        char pattern[] = "/tmp/quorvel-movie-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        platform::stopGraphics();
        platform::stopAudio();
        std::string command = "rm -rf '" + folder_ + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    int open(const TestMovie& movie) {
        const std::string bytes = testMovieBytes(movie, folder_ + "/movie.avi");
        EXPECT_FALSE(bytes.empty());
        return platform::openMovie(platform::memoryMovieSource(bytes));
    }

    // The colour in the middle of the image, without alpha.
    static uint32_t colourAt(int image) {
        int pitch = 0, w = 0, h = 0;
        platform::imageSize(image, &w, &h);
        const uint32_t* pixels = platform::imagePixels(image, &pitch);
        return pixels[static_cast<size_t>(h / 2) * pitch + w / 2] & 0xFFFFFF;
    }

    // True when two colours differ by at most a few steps per channel (the codec is lossy).
    static bool near(uint32_t a, uint32_t b) {
        for (int shift = 0; shift <= 16; shift += 8) {
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 12) {
                return false;
            }
        }
        return true;
    }

    std::string folder_;
};

TEST_F(MovieTest, FramesShowTheirColoursAtTheirTimesWhilePlaying) {
    const int image = open(TestMovie{.frameColours = kColours});
    ASSERT_GT(image, 0);
    int w = 0, h = 0;
    ASSERT_TRUE(platform::imageSize(image, &w, &h));
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 16);
    EXPECT_EQ(platform::movieFrameTimeUs(image), 100000);
    EXPECT_EQ(platform::movieFrameCount(image), 8);
    EXPECT_EQ(platform::movieLengthMs(image), 800);
    // Opened paused on the first frame; time passing does not move a paused movie.
    EXPECT_EQ(platform::movieState(image), 0);
    EXPECT_TRUE(near(colourAt(image), kColours[0])) << std::hex << colourAt(image);
    platform::advanceMoviesBy(350000);
    EXPECT_EQ(platform::moviePositionMs(image), 0);

    ASSERT_TRUE(platform::playMovie(image));
    EXPECT_EQ(platform::movieState(image), 1);
    // Frame k is on show from k x 100 ms until the next one.
    const struct {
        int64_t stepUs;
        int64_t positionMs;
        size_t frame;
    } steps[] = {{99000, 99, 0}, {1000, 100, 1}, {250000, 350, 3}, {100000, 450, 4}, {330000, 780, 7}};
    for (const auto& step : steps) {
        platform::advanceMoviesBy(step.stepUs);
        EXPECT_EQ(platform::moviePositionMs(image), step.positionMs);
        EXPECT_TRUE(near(colourAt(image), kColours[step.frame]))
            << "at " << step.positionMs << " ms: " << std::hex << colourAt(image);
    }
    // Past the end it stops at its length, the last frame staying on show; playing again starts over.
    platform::advanceMoviesBy(100000);
    EXPECT_EQ(platform::movieState(image), 0);
    EXPECT_EQ(platform::moviePositionMs(image), 800);
    EXPECT_TRUE(near(colourAt(image), kColours[7]));
    ASSERT_TRUE(platform::playMovie(image));
    platform::settleMovies();
    EXPECT_EQ(platform::moviePositionMs(image), 0);
    EXPECT_TRUE(near(colourAt(image), kColours[0]));
}

TEST_F(MovieTest, EachContainerOfTheMovieNamesPlaysItsFramesAtTheirTimes) {
    const struct {
        const char* file;
        int framesPerSecond;
    } cases[] = {{"m.avi", 10}, {"m.mp4", 10}, {"m.mpg", 25}, {"m.ogv", 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Theora takes nothing smaller than 32 x 32.
        const TestMovie movie{.width = 32, .height = 32, .framesPerSecond = c.framesPerSecond, .frameColours = kColours};
        const std::string bytes = testMovieBytes(movie, folder_ + "/" + c.file);
        ASSERT_FALSE(bytes.empty());
        const int image = platform::openMovie(platform::memoryMovieSource(bytes));
        ASSERT_GT(image, 0);
        const int64_t frameUs = 1000000 / c.framesPerSecond;
        EXPECT_EQ(platform::movieFrameTimeUs(image), frameUs);
        EXPECT_EQ(platform::movieFrameCount(image), 8);
        EXPECT_TRUE(near(colourAt(image), kColours[0])) << std::hex << colourAt(image);
        platform::playMovie(image);
        for (size_t frame = 1; frame < kColours.size(); ++frame) {
            platform::advanceMoviesBy(frameUs);
            EXPECT_TRUE(near(colourAt(image), kColours[frame])) << "frame " << frame << ": " << std::hex << colourAt(image);
        }
        platform::seekMovie(image, 2 * frameUs / 1000 + 1);
        platform::settleMovies();
        EXPECT_TRUE(near(colourAt(image), kColours[2])) << std::hex << colourAt(image);
        platform::deleteImage(image);
    }
}

// The scaler's vector code writes past the end of a row of an odd width; a frame must still land
// within its buffer and the image, however wide it is.
TEST_F(MovieTest, FramesOfOddWidthsAreWrittenWithinTheImage) {
    for (int width : {15, 17, 33}) {
        SCOPED_TRACE(width);
        const TestMovie movie{.width = width, .height = 8, .frameColours = {0x00FF00, 0xFF0000}};
        auto decoder = platform::video::MovieDecoder::open(
            platform::memoryMovieSource(testMovieBytes(movie, folder_ + "/odd.avi")));
        ASSERT_TRUE(decoder);
        ASSERT_EQ(decoder->width(), width);
        ASSERT_EQ(decoder->converted().size(), static_cast<size_t>(width) * 8);
        const auto middle = [&] { return decoder->converted()[static_cast<size_t>(width) * 4 + width / 2] & 0xFFFFFF; };
        EXPECT_TRUE(near(middle(), 0x00FF00)) << std::hex << middle();
        platform::video::MovieDecoder::Step step;
        while ((step = decoder->step({.clockUs = 100000})) != platform::video::MovieDecoder::Step::Idle) {
            if (step == platform::video::MovieDecoder::Step::FrameReady) break;
        }
        EXPECT_EQ(step, platform::video::MovieDecoder::Step::FrameReady);
        EXPECT_TRUE(near(middle(), 0xFF0000)) << std::hex << middle();

        const int image = platform::openMovie(platform::memoryMovieSource(testMovieBytes(movie, folder_ + "/odd.avi")));
        ASSERT_GT(image, 0);
        platform::playMovie(image);
        platform::advanceMoviesBy(100000);
        EXPECT_TRUE(near(colourAt(image), 0xFF0000)) << std::hex << colourAt(image);
        platform::deleteImage(image);
    }
}

// Frames that come faster than any game shows them (hostile files declare thousands a second) are all
// decoded, but a frame already due when the next one is decoded is passed over without being
// converted: here two hundred frames at a thousand a second, all due at once, make only a few
// conversions (the decoder still shows one every tenth of a second while behind, so a slow machine
// makes a few more; every frame converted would be two hundred), the last of them the last frame.
// The first frame was handed over for an empty buffer, as the worker does: the conversion makes it.
TEST_F(MovieTest, FramesAlreadyDueArePassedOverWithoutBeingConverted) {
    using Step = platform::video::MovieDecoder::Step;
    TestMovie movie{.framesPerSecond = 1000, .frameColours = {}};
    for (int i = 0; i < 199; ++i) movie.frameColours.push_back(i % 2 == 0 ? 0x0000FF : 0xFF0000);
    movie.frameColours.push_back(0x00FF00);
    auto decoder = platform::video::MovieDecoder::open(
        platform::memoryMovieSource(testMovieBytes(movie, folder_ + "/fast.avi")));
    ASSERT_TRUE(decoder);
    std::vector<uint32_t> handedOver;
    handedOver.swap(decoder->converted());
    int conversions = 0;
    for (Step step; (step = decoder->step({.clockUs = 1000000})) != Step::Idle;) {
        if (step == Step::FrameReady) ++conversions;
    }
    EXPECT_TRUE(decoder->ended());
    EXPECT_GE(conversions, 1);
    EXPECT_LT(conversions, 100);
    ASSERT_EQ(decoder->converted().size(), size_t{16 * 16});
    EXPECT_TRUE(near(decoder->converted()[8 * 16 + 8] & 0xFFFFFF, 0x00FF00))
        << std::hex << decoder->converted()[8 * 16 + 8];
}

TEST_F(MovieTest, SeekShowsTheFrameOfThatTimeBetweenKeyFramesAndSpeedScalesTheClock) {
    const int image = open(TestMovie{.frameColours = kColours, .keyFrameInterval = 4});
    ASSERT_GT(image, 0);
    // Backwards and forwards, onto and between key frames (frames 0 and 4 are key frames).
    for (int64_t ms : {650, 250, 400, 0, 799}) {
        ASSERT_TRUE(platform::seekMovie(image, ms));
        platform::settleMovies();
        EXPECT_EQ(platform::moviePositionMs(image), ms);
        EXPECT_TRUE(near(colourAt(image), kColours[static_cast<size_t>(ms / 100)])) << ms << " ms";
    }
    // Seeks beyond either end are held to the movie.
    platform::seekMovie(image, 5000);
    EXPECT_EQ(platform::moviePositionMs(image), 800);
    platform::seekMovie(image, -40);
    EXPECT_EQ(platform::moviePositionMs(image), 0);

    ASSERT_TRUE(platform::setMovieSpeed(image, 2.0));
    EXPECT_FALSE(platform::setMovieSpeed(image, 0.0));
    platform::playMovie(image);
    platform::advanceMoviesBy(150000);
    EXPECT_EQ(platform::moviePositionMs(image), 300);
    EXPECT_TRUE(near(colourAt(image), kColours[3]));
    platform::pauseMovie(image);
    platform::advanceMoviesBy(150000);
    EXPECT_EQ(platform::moviePositionMs(image), 300);
    EXPECT_EQ(platform::movieState(image), 0);
}

TEST_F(MovieTest, TheFrameClockAdvancesMoviesAndLongStallsCountAsAQuarterSecond) {
    const int image = open(TestMovie{.frameColours = kColours});
    ASSERT_GT(image, 0);
    platform::playMovie(image);
    platform::advanceMovies(5'000'000);  // the first time only sets the clock
    EXPECT_EQ(platform::moviePositionMs(image), 0);
    platform::advanceMovies(5'120'000);
    EXPECT_EQ(platform::moviePositionMs(image), 120);
    platform::advanceMovies(9'000'000);
    EXPECT_EQ(platform::moviePositionMs(image), 370);
}

TEST_F(MovieTest, SoundReachesTheMixerAtTheMovieVolume) {
    const int image = open(TestMovie{.frameColours = kColours, .toneHertz = 1000});
    ASSERT_GT(image, 0);
    auto loudness = [] {
        std::vector<float> out(4800 * 2);
        platform::renderAudio(out.data(), 4800);
        float peak = 0;
        for (float s : out) peak = std::max(peak, std::abs(s));
        return peak;
    };
    EXPECT_EQ(loudness(), 0.0f);  // paused: silent
    platform::playMovie(image);
    platform::advanceMoviesBy(300000);
    const float full = loudness();
    EXPECT_NEAR(full, 0.5f, 0.05f);
    platform::setMovieVolume(image, 2500);
    EXPECT_EQ(platform::movieVolume(image), 2500);
    EXPECT_NEAR(loudness(), full / 4, 0.03f);
    platform::setMovieVolume(image, 20000);
    EXPECT_EQ(platform::movieVolume(image), 10000);
    // A pause drops the queued sound at once.
    platform::pauseMovie(image);
    EXPECT_EQ(loudness(), 0.0f);
}

TEST_F(MovieTest, BytesThatAreNoMovieOpenNothingAndStaleHandlesFailQuietly) {
    const std::string good = testMovieBytes(TestMovie{.frameColours = kColours}, folder_ + "/movie.avi");
    ASSERT_FALSE(good.empty());
    const std::vector<uint8_t> png = samplePngFile(4, 4, 1);
    const std::string cases[] = {
        "",
        std::string("RIFF\x10\x00\x00\x00" "AVI LIST", 16),
        good.substr(0, 200),  // the headers, cut before any frame
        std::string(png.begin(), png.end()),
    };
    for (const std::string& bytes : cases) {
        EXPECT_EQ(platform::openMovie(platform::memoryMovieSource(bytes)), -1) << bytes.size() << " bytes";
    }
    // A file cut in its middle plays what it holds.
    const int cut = platform::openMovie(platform::memoryMovieSource(good.substr(0, good.size() / 2)));
    if (cut > 0) {
        platform::playMovie(cut);
        platform::advanceMoviesBy(2'000'000);
        EXPECT_EQ(platform::movieState(cut), 0);
    }
    EXPECT_EQ(platform::openMovie(nullptr), -1);

    const int image = platform::openMovie(platform::memoryMovieSource(good));
    ASSERT_GT(image, 0);
    ASSERT_TRUE(platform::deleteImage(image));
    EXPECT_FALSE(platform::isMovie(image));
    EXPECT_EQ(platform::movieState(image), -1);
    EXPECT_FALSE(platform::playMovie(image));
    EXPECT_EQ(platform::moviePositionMs(image), -1);
    platform::advanceMoviesBy(100000);
    EXPECT_EQ(platform::movieCount(), 0);
    // Not an image at all, and before graphics start.
    EXPECT_FALSE(platform::seekMovie(12345, 0));
    platform::stopGraphics();
    EXPECT_EQ(platform::openMovie(platform::memoryMovieSource(good)), -1);
}

// A source that counts the bytes read through it.
class CountingSource final : public platform::MovieSource {
  public:
    CountingSource(std::string bytes, int64_t* read) : inner_(platform::memoryMovieSource(std::move(bytes))), read_(read) {}
    int64_t read(void* buffer, int64_t size) override {
        const int64_t got = inner_->read(buffer, size);
        if (got > 0) *read_ += got;
        return got;
    }
    int64_t seek(int64_t offset, int origin) override { return inner_->seek(offset, origin); }
    int64_t size() override { return inner_->size(); }

  private:
    std::unique_ptr<platform::MovieSource> inner_;
    int64_t* read_;
};

// The loudest sample of the next `frames` frames of the mix.
float mixPeak(int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    platform::renderAudio(out.data(), frames);
    float peak = 0;
    for (float s : out) peak = std::max(peak, std::abs(s));
    return peak;
}

// A still picture with music: one frame every five seconds and a tone throughout. The sound is
// decoded as it plays, so the mix holds the tone in every tenth of a second, between frames as well.
TEST_F(MovieTest, SoundBetweenFarApartFramesPlaysWhole) {
    const TestMovie movie{.width = 16,
                          .height = 16,
                          .framesPerSecond = 10,
                          .frameColours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF},
                          .toneHertz = 440,
                          .frameSlots = {0, 50, 100, 150}};
    const int image = open(movie);
    ASSERT_GT(image, 0);
    platform::playMovie(image);
    int quiet = 0;
    for (int step = 1; step <= 150; ++step) {
        platform::advanceMoviesBy(100000);
        const float peak = mixPeak(4800);
        if (peak < 0.4f) ++quiet;
        EXPECT_LE(platform::audioStreamQueuedFrames(1), 48000) << step;
        if (step == 75) {
            EXPECT_TRUE(near(colourAt(image), 0x00FF00)) << std::hex << colourAt(image);
        }
    }
    EXPECT_EQ(quiet, 0);
    EXPECT_TRUE(near(colourAt(image), 0xFFFFFF)) << std::hex << colourAt(image);
}

// An hour of silent sound between two frames, in MP4 and in AVI (whose index is read at the open):
// playing reads the file only as far as the sound plays, not up to the next frame, and a seek reaches
// the second frame.
TEST_F(MovieTest, LongSoundBetweenTwoFramesIsReadOnlyAsItPlays) {
    constexpr int Hour = 3600;
    for (const char* file : {"long.mp4", "long.avi"}) {
        SCOPED_TRACE(file);
        const std::string bytes = silentSparseMovieBytes(Hour, folder_ + "/" + file);
        ASSERT_FALSE(bytes.empty());
        int64_t read = 0;
        const int image = platform::openMovie(std::make_unique<CountingSource>(bytes, &read));
        ASSERT_GT(image, 0);
        EXPECT_TRUE(near(colourAt(image), 0xFF0000)) << std::hex << colourAt(image);
        EXPECT_GE(platform::movieLengthMs(image), int64_t{Hour} * 1000);
        const int64_t afterOpen = read;
        platform::playMovie(image);
        for (int step = 0; step < 20; ++step) {
            platform::advanceMoviesBy(100000);
            mixPeak(4800);
        }
        EXPECT_LT(read - afterOpen, 256 * 1024) << "of " << bytes.size();
        ASSERT_TRUE(platform::seekMovie(image, int64_t{Hour} * 1000));
        platform::settleMovies();
        EXPECT_TRUE(near(colourAt(image), 0x00FF00)) << std::hex << colourAt(image);
        platform::closeMovie(image);
        platform::deleteImage(image);
    }
}

// What a movie holds besides its image (the converted frames, the decoder's frames, the queues of
// packets and sound) is taken from the image budget while it is open: a movie that would pass the
// budget is not opened, and closing it gives everything back.
TEST_F(MovieTest, EverythingAMovieHoldsIsTakenFromTheImageBudget) {
    const std::string bytes = testMovieBytes(TestMovie{.width = 64, .height = 48, .frameColours = kColours, .toneHertz = 440},
                                             folder_ + "/budget.avi");
    ASSERT_FALSE(bytes.empty());
    const uint64_t before = platform::imageBytesInUse();
    const int image = platform::openMovie(platform::memoryMovieSource(bytes));
    ASSERT_GT(image, 0);
    const uint64_t held = platform::imageBytesInUse() - before;
    // The image, two converted frames and the decoder's frames at the least, and a second of sound.
    EXPECT_GT(held, uint64_t{64} * 48 * 4 * 3 + 384000);
    platform::closeAllMovies();
    platform::deleteImage(image);
    EXPECT_EQ(platform::imageBytesInUse(), before);

    const uint64_t budget = platform::setImageBudget(before + held - 1);
    EXPECT_EQ(platform::openMovie(platform::memoryMovieSource(bytes)), -1);
    EXPECT_EQ(platform::imageBytesInUse(), before);
    platform::setImageBudget(before + held);
    const int fits = platform::openMovie(platform::memoryMovieSource(bytes));
    EXPECT_GT(fits, 0);
    platform::setImageBudget(budget);
}

// An open cut short, by the movie being dropped or by its time running out, opens nothing and stops
// reading at once.
TEST_F(MovieTest, AnOpenCutShortOpensNothingAndStopsReading) {
    const std::string bytes = testMovieBytes(TestMovie{.frameColours = kColours, .toneHertz = 440}, folder_ + "/cut.avi");
    ASSERT_FALSE(bytes.empty());
    for (bool timeRunsOut : {false, true}) {
        SCOPED_TRACE(timeRunsOut);
        auto interrupt = std::make_shared<platform::video::MovieInterrupt>();
        // The source trips the interrupt after its first read, as a quit or a slow disk would.
        struct Tripping final : platform::MovieSource {
            std::unique_ptr<platform::MovieSource> inner;
            platform::video::MovieInterrupt* interrupt = nullptr;
            bool timeRunsOut = false;
            int reads = 0;
            int64_t read(void* buffer, int64_t size) override {
                if (++reads == 1 && timeRunsOut) interrupt->deadline = 0;
                if (reads == 1 && !timeRunsOut) interrupt->cancelled = true;
                return inner->read(buffer, size);
            }
            int64_t seek(int64_t offset, int origin) override { return inner->seek(offset, origin); }
            int64_t size() override { return inner->size(); }
        };
        auto source = std::make_unique<Tripping>();
        source->inner = platform::memoryMovieSource(bytes);
        source->interrupt = interrupt.get();
        source->timeRunsOut = timeRunsOut;
        EXPECT_FALSE(platform::video::MovieDecoder::open(std::move(source), interrupt));
        EXPECT_EQ(interrupt->timedOut.load(), timeRunsOut);
    }
}

// A quit signal (SIGTERM) that arrives while a movie opens cuts the open short at the next read, and
// is still handed on to the handler that was there before (the window system's). In a child process:
// the signal stays noted for the rest of the process.
TEST_F(MovieTest, AQuitSignalCutsAnOpenShortAndIsHandedOn) {
    const std::string bytes = testMovieBytes(TestMovie{.frameColours = kColours, .toneHertz = 440}, folder_ + "/sig.avi");
    ASSERT_FALSE(bytes.empty());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        static volatile sig_atomic_t handedOn = 0;
        signal(SIGTERM, [](int) { handedOn = 1; });
        platform::video::watchQuitSignals();
        static int readsAfter = 0;
        struct Signalling final : platform::MovieSource {
            std::unique_ptr<platform::MovieSource> inner;
            int64_t read(void* buffer, int64_t size) override {
                if (platform::video::quitSignalled()) ++readsAfter;
                else raise(SIGTERM);
                return inner->read(buffer, size);
            }
            int64_t seek(int64_t offset, int origin) override { return inner->seek(offset, origin); }
            int64_t size() override { return inner->size(); }
        };
        auto source = std::make_unique<Signalling>();
        source->inner = platform::memoryMovieSource(bytes);
        const bool opened = platform::video::MovieDecoder::open(std::move(source)) != nullptr;
        _exit(opened ? 2 : handedOn != 1 ? 3 : readsAfter != 0 ? 4 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // 2: the open went on, 3: the signal was not handed on, 4: the source was read after it.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A quit signal that arrives after the window system started and before any movie was opened still
// cuts the next open short: nothing of the file is read, the caller is told the program is quitting
// (so it reports nothing), and the window system sees the request too. In a child process, as above.
TEST_F(MovieTest, AQuitSignalBeforeAnOpenCutsItShort) {
    const std::string bytes = testMovieBytes(TestMovie{.frameColours = kColours}, folder_ + "/early.avi");
    ASSERT_FALSE(bytes.empty());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As in a program that has just begun: the handlers earlier tests left behind are gone.
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        if (platform::startUp() != 0) _exit(5);
        raise(SIGTERM);
        int64_t read = 0;
        bool quitting = false;
        const int image = platform::openMovie(std::make_unique<CountingSource>(bytes, &read), &quitting);
        const bool seen = platform::quitRequested();
        _exit(image > 0 ? 2 : !quitting ? 3 : read != 0 ? 4 : !seen ? 6 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // 2: the movie opened, 3: the caller was not told, 4: the file was read, 5: no start-up, 6: the
    // window system missed the signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A file of more streams than any movie holds (here 33 Theora streams in an Ogg; hostile files hold a
// thousand, each of which the demuxer would open a decoder for) opens nothing, and is refused at its
// first headers, not read through; a file of two plays its first.
TEST_F(MovieTest, AFileOfMoreStreamsThanAMovieHoldsOpensNothing) {
    const std::string many = manyStreamOggBytes(33, folder_ + "/many.ogv");
    ASSERT_FALSE(many.empty());
    int64_t read = 0;
    EXPECT_EQ(platform::openMovie(std::make_unique<CountingSource>(many, &read)), -1);
    EXPECT_LT(read, static_cast<int64_t>(many.size() / 2)) << "of " << many.size();
    const std::string two = manyStreamOggBytes(2, folder_ + "/two.ogv");
    ASSERT_FALSE(two.empty());
    const int image = platform::openMovie(platform::memoryMovieSource(two));
    ASSERT_GT(image, 0);
    platform::playMovie(image);
    platform::advanceMoviesBy(100000);
    EXPECT_TRUE(near(colourAt(image), 0x00FF00)) << std::hex << colourAt(image);
}

// The frames of an Ogg are counted at the open, on the game's thread, by reading its packets; a file of
// hundreds of thousands of one-byte packets (thirty chained copies of a frame and twenty thousand
// such packets) is not read through for it: the open stops counting early, reads less than half the
// file, and the movie still opens on its first frame. The open's time limit is lifted: how much of the
// file it reads is what shows, however long a busy machine takes over it.
TEST_F(MovieTest, CountingTheFramesOfAFileOfTinyPacketsStopsEarly) {
    const std::string one = tinyPacketOggBytes(20000, folder_ + "/tiny.ogv");
    ASSERT_FALSE(one.empty());
    std::string chained;
    for (int i = 0; i < 30; ++i) chained += one;
    int64_t read = 0;
    auto interrupt = std::make_shared<platform::video::MovieInterrupt>();
    interrupt->noTimeLimit = true;
    const auto decoder =
        platform::video::MovieDecoder::open(std::make_unique<CountingSource>(chained, &read), interrupt);
    ASSERT_TRUE(decoder);
    const int w = decoder->width(), h = decoder->height();
    const uint32_t middle = decoder->converted().at(static_cast<size_t>(h / 2) * w + w / 2) & 0xFFFFFF;
    EXPECT_TRUE(near(middle, 0x0000FF)) << std::hex << middle;
    EXPECT_LT(read, static_cast<int64_t>(chained.size() / 2)) << "of " << chained.size();
}

}  // namespace
