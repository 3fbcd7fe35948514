// SIGTERM while the program opens a movie: a game shows as a picture an Ogg file whose open reads
// through some twenty-four megabytes of one-byte packets in search of a first frame there is none of
// (it would take minutes; the open's time limit is lifted). The signal, sent once the open has read a
// part of the file, cuts the open short: the program reads nothing more of the file, ends through its
// normal shutdown, and the movie is not reported as a file that cannot be made into image data (it was
// not found wanting; the program was quitting).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "../data/scratch_folder.h"
#include "support/event_builder.h"
#include "support/movie_fixtures.h"
#include "support/program_process.h"
#include "support/runtime_harness.h"

namespace {

constexpr int32_t V = 2000000;  // normal variables
// Four hundred copies of twenty thousand one-byte packets, one after another (a chained Ogg): eight
// million packets read one by one at the open as the first frame is sought.
constexpr int Packets = 20000;
constexpr int Copies = 400;

TEST(MovieQuit, SigtermWhileAMovieOpensEndsTheProgramAtOnceWithoutAReport) {
    ScratchFolder game;
    const std::string one = tinyPacketOggBytes(Packets, game / "scratch.ogv", false);
    ASSERT_FALSE(one.empty());
    std::string chained;
    chained.reserve(one.size() * Copies);
    for (int i = 0; i < Copies; ++i) chained += one;
    EventListBuilder opening;
    opening.add(121, {V, 1, 0, 0});  // the opening runs once
    opening.add(150, {0x00, 1, 0, 1, 1, 1, 255, 100, 100, 100, 0, 0, 0x646464}, {"slow.ogv"});
    GameFolderPlan plan;
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    ASSERT_TRUE(writeGameFolder(game.path(), plan));
    game.write("Data/slow.ogv", chained);

    long long readAfterSignal = -1;
    // The signal once the open reads through the file from its start (the demuxer looks at its end
    // first), a quarter megabyte in and within its first half: well into the open, far from its end.
    // (The open counts the frames first, through a few hundred kilobytes of this file, and then reads
    // it again from its start.)
    const long long size = static_cast<long long>(chained.size());
    // Without the movie's time limit, which a busy machine could reach before the signal.
    EXPECT_EQ(runUntilFileReadThenTerminate(QUORVEL_PROGRAM, game.path(), game / "Data/slow.ogv", 1 << 18,
                                            size / 2, &readAfterSignal, {"QUORVEL_NO_MOVIE_TIME_LIMIT=1"}),
              "");
    // The open stops at its next read: from the signal on the program reads only what its shutdown
    // reads, a few kilobytes, less than one of the open's 32 KB reads of the movie. An open that went
    // on would read on through the file.
    ASSERT_GE(readAfterSignal, 0) << "the system does not count what a process reads";
    EXPECT_LT(readAfterSignal, 32 * 1024) << "of " << size;
    const std::string log = programFileText(game / "Game_ErrorLog.txt");
    EXPECT_EQ(log.find("slow.ogv"), std::string::npos) << log;
}

}  // namespace
