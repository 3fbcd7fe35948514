// The program itself on a game that shows fourteen legitimate movies of 4096 x 4096 pixels as pictures,
// one a frame. Everything a movie holds (its image, the decoder's frames and threads, the converted
// frames, its queues) is taken from the image budget: the first ones are shown and the rest refused like
// files that do not decode, and the process stays within the budget plus the program's own few hundred
// megabytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../data/scratch_folder.h"
#include "program_under_limit.h"
#include "support/event_builder.h"
#include "support/movie_fixtures.h"
#include "support/runtime_harness.h"

namespace {

constexpr int Side = 4096;
constexpr int Movies = 14;
constexpr int32_t V = 2000000;  // normal variables
constexpr int32_t PictureProperty = 4 << 12;
constexpr long long PeakLimit = 1200LL * 1000 * 1000;
// A net against a regression eating the machine: fourteen such movies held whole would take far more.
constexpr rlim_t AddressSpaceLimit = rlim_t{6} << 30;

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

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
    GameFolderPlan plan;
    EventListBuilder opening;
    opening.add(121, {V, 1, 0, 0});  // the opening runs once
    for (int k = 0; k < Movies; ++k) {
        const std::string name = "movie" + std::to_string(k) + ".avi";
        plan.dataFiles.push_back({name, std::vector<uint8_t>(bytes.begin(), bytes.end())});
        opening.add(150, {0x00, k + 1, 0, 1, 1, 1, 255, 100, 100, 100, 0, 0, 0x646464}, {name});
        opening.add(180, {1});
    }
    // The game ends by itself once the first picture shows its movie; otherwise it runs on to the frame
    // guard.
    opening.add(124, {V + 1, PictureProperty, 1, 2});  // the width of picture 1
    opening.add(111, {1, V + 1, Side, 0x10 | 2});
    opening.add(401, {1}).in().add(175).out();
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    ASSERT_TRUE(writeGameFolder(game.path(), plan));

    ProgramOptions options;
    options.addressSpaceLimit = AddressSpaceLimit;
    options.frames = 600;
    const ProgramOutcome run = runProgram(game.path(), game / "program-output.txt", options);
    std::printf("fourteen 4096 x 4096 movies: peak %lld MiB\n", run.peakBytes >> 20);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_EQ(run.output.find("ran 600 frames"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("メモリが不足"), std::string::npos) << run.output;
    // The movies past the budget were refused like files that do not decode, each with its report.
    std::ifstream logFile(game / "Game_ErrorLog.txt", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    const size_t refused = occurrences(log, "画像データにできませんでした");
    std::printf("fourteen 4096 x 4096 movies: %zu refused\n", refused);
    EXPECT_GE(refused, 1u) << log;
    EXPECT_LT(refused, static_cast<size_t>(Movies)) << log;
    EXPECT_LT(run.peakBytes, PeakLimit);
}

}  // namespace
