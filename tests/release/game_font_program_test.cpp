// The program itself on a game that draws a text in the font it ships, then overwrites that font file
// with the string command's file write (which cuts it short in place) and draws more text in it: the
// game goes on to its last frame and ends normally.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>

#include "../data/scratch_folder.h"
#include "program_under_limit.h"
#include "support/event_builder.h"
#include "support/font_fixtures.h"
#include "support/runtime_harness.h"

namespace {

constexpr std::int32_t kStringVariable0 = 3000000;

TEST(Program, GameFontOverwrittenBetweenTwoTextsDoesNotEndTheGame) {
    ScratchFolder game;
    ASSERT_FALSE(game.path().empty());
    const std::string font = gameFontFileBytes();
    ASSERT_FALSE(font.empty());
    game.write("Data/game_font.ttf", font);
    GameFolderPlan plan;
    plan.fontFaces[0] = kGameFontFamily;
    // Runs once: a string picture, two frames, the font file overwritten with four bytes, a string
    // picture of characters not drawn yet.
    plan.commonEvents.push_back(autoStartCommonEvent(
        EventListBuilder()
            .add(121, {2000000, 1, 0, 0})
            .add(150, {0x0020, 1, 0, 1, 1, 0, 255, 0, 0, 100, 0, 0, 0x646464}, {"Hello 42"})
            .add(180, {2})
            .add(122, {kStringVariable0, 0, 0}, {"evil"})
            .add(122, {kStringVariable0, 0x600, 0}, {"Data/game_font.ttf"})
            .add(150, {0x0020, 2, 0, 1, 1, 0, 255, 0, 20, 100, 0, 0, 0x646464}, {"xyz ABC"})
            .build()));
    ASSERT_TRUE(writeGameFolder(game.path(), plan));

    ProgramOptions options;
    options.frames = 20;
    const ProgramOutcome outcome = runProgram(game.path(), game / "program-output.txt", options);
    ASSERT_FALSE(WIFSIGNALED(outcome.status)) << "ended by signal " << WTERMSIG(outcome.status) << "\n"
                                              << outcome.output;
    ASSERT_TRUE(WIFEXITED(outcome.status)) << outcome.output;
    EXPECT_EQ(WEXITSTATUS(outcome.status), 0) << outcome.output;
    // The write went through: the font file is what the game wrote.
    std::string written;
    ASSERT_TRUE(platform::readFile(game / "Data/game_font.ttf", written));
    EXPECT_EQ(written, "evil");
}

}  // namespace
