// The frame step advances movies by the frame clock before the pictures read their positions.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/frame_pacing.h"
#include "app/frame_step_services.h"
#include "picture/picture_list.h"
#include "platform/graphics/graphics.h"
#include "platform/video/movie.h"
#include "support/movie_fixtures.h"

namespace {

// Sets the newest frame start by hand, runs only the picture step of the frame, and compares the
// movie position. The first update at 7,000,000 µs is the zero point, so 7,016,000 reads 16 ms and
// 7,049,000 reads 49 ms. The jump to 9,000,000 would be 2000 ms, but the position stops at 299.
TEST(FrameStepMovies, ThePictureUpdateAdvancesMoviesByTheFrameClock) {
    ASSERT_TRUE(platform::startGraphics(32, 32));
    platform::closeAllMovies();
    resetFrameStepServices();
    char pattern[] = "/tmp/quorvel-frame-movie-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string bytes =
        testMovieBytes(TestMovie{.frameColours = {0xFF0000, 0x00FF00, 0x0000FF}}, std::string(pattern) + "/m.avi");
    // The movie plays from the bytes held in memory, so its folder can go before it is opened.
    std::filesystem::remove_all(pattern);
    const int movie = platform::openMovie(platform::memoryMovieSource(bytes));
    ASSERT_GT(movie, 0);
    platform::playMovie(movie);

    const int64_t saved = g_frameStartHistory[0];
    for (const auto& [nowUs, positionMs] : {std::pair<int64_t, int64_t>{7'000'000, 0}, {7'016'000, 16}, {7'049'000, 49},
                                            {9'000'000, 299}}) {
        g_frameStartHistory[0] = nowUs;
        frameStepServices().picturesUpdate();
        EXPECT_EQ(platform::moviePositionMs(movie), positionMs) << nowUs;
    }
    g_frameStartHistory[0] = saved;
    g_pictureList.clear(true);
    platform::stopGraphics();
}

}  // namespace
