// The program itself on a game that shows four string pictures of 16,000 different kanji each, in
// fonts of sizes 128 to 125: every character is measured and rasterised, some sixty-four thousand
// glyphs of up to 16 KB. The glyph cache keeps them within its bound, so the process stays far below
// what keeping them all would take (some 900 MB), and the game goes on to its last frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../data/scratch_folder.h"
#include "program_under_limit.h"
#include "support/event_builder.h"
#include "support/runtime_harness.h"

namespace {

constexpr int Characters = 16000;
constexpr long long PeakLimit = 600LL * 1000 * 1000;
// A net against a regression eating the machine.
constexpr rlim_t AddressSpaceLimit = rlim_t{4} << 30;

// The UTF-8 text of `count` different kanji from U+4E00 on.
std::string kanji(int count) {
    std::string text;
    for (int k = 0; k < count; ++k) {
        const char32_t c = 0x4E00 + static_cast<char32_t>(k);
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    return text;
}

TEST(Program, FourHugeStringPicturesKeepTheirGlyphsWithinTheBound) {
    ScratchFolder game;
    GameFolderPlan plan;
    const std::string characters = kanji(Characters);
    EventListBuilder opening;
    opening.add(121, {2000000, 1, 0, 0});  // the opening runs once
    for (int k = 0; k < 4; ++k) {
        const std::string text = "\\f[" + std::to_string(128 - k) + "]" + characters;
        opening.add(150, {0x0020, k + 1, 0, 1, 1, 0, 255, 0, 40 * k, 100, 0, 0, 0x646464}, {text});
        opening.add(180, {1});
    }
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    ASSERT_TRUE(writeGameFolder(game.path(), plan));

    ProgramOptions options;
    options.addressSpaceLimit = AddressSpaceLimit;
    options.frames = 12;
    const ProgramOutcome run = runProgram(game.path(), game / "program-output.txt", options);
    std::printf("four string pictures of %d kanji: peak %lld MiB\n", Characters, run.peakBytes >> 20);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_NE(run.output.find("ran 12 frames"), std::string::npos) << run.output;
    EXPECT_LT(run.peakBytes, PeakLimit);
}

}  // namespace
