// The program itself on a game that shows fourteen legitimate movies of 4096 x 4096 pixels as pictures,
// one a frame. Everything a movie holds (its image, the decoder's frames and threads, the converted
// frames, its queues) is taken from the image budget: the first ones are shown and the rest refused like
// files that do not decode, and the process stays within the budget plus the program's own few hundred
// megabytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../data/scratch_folder.h"
#include "pictures_past_budget.h"
#include "support/movie_fixtures.h"

namespace {

constexpr int Side = 4096;
constexpr int Movies = 14;
constexpr long long PeakLimit = 1200LL * 1000 * 1000;
// A net against a regression eating the machine: fourteen such movies held whole would take far more.
constexpr rlim_t AddressSpaceLimit = rlim_t{6} << 30;

TEST(Program, FourteenLargeMoviesShownAsPicturesStayWithinTheImageBudget) {
    ScratchFolder game;
    // Three frames (a key frame and two predicted from it): written once, shown fourteen times under
    // fourteen names.
    const TestMovie movie{.width = Side,
                          .height = Side,
                          .framesPerSecond = 10,
                          .frameColours = {0xFF0000, 0x00FF00, 0x0000FF},
                          .keyFrameInterval = 10};
    const std::string bytes = testMovieBytes(movie, game / "scratch.avi");
    ASSERT_FALSE(bytes.empty());
    const PicturesPastBudget shown =
        showPicturesOneAFrame(game, std::vector<uint8_t>(bytes.begin(), bytes.end()), "movie", ".avi", Movies,
                              Side, AddressSpaceLimit, "fourteen 4096 x 4096 movies");
    // The first was shown; the movies past the budget were refused like files that do not decode.
    EXPECT_GE(shown.refused, 1u) << shown.log;
    EXPECT_LT(shown.refused, static_cast<size_t>(Movies)) << shown.log;
    EXPECT_LT(shown.run.peakBytes, PeakLimit);
}

}  // namespace
