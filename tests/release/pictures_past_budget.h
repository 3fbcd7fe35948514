#pragma once
// The program itself on a game that shows a row of large files as pictures, one a frame, under an
// address-space limit. The image budget lets the first ones in and refuses the rest like files that
// do not decode, each with its report in the error log; the game goes on to its end.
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
#include "support/runtime_harness.h"

struct PicturesPastBudget {
    ProgramOutcome run;
    size_t refused = 0;  // files refused with the undecodable-file report
    std::string log;     // "Game_ErrorLog.txt"
};

// Shows `bytes` under `count` names (stem0.extension, stem1.extension, ...) as pictures 1, 2, ...,
// one a frame. The game ends by itself once picture 1 is shown `width` pixels wide; otherwise it runs
// on to the frame guard, which the check of the outcome takes for a failure. `what` names the run in
// the printed peak.
inline PicturesPastBudget showPicturesOneAFrame(const ScratchFolder& game, const std::vector<uint8_t>& bytes,
                                                const std::string& stem, const std::string& extension,
                                                int count, int32_t width, rlim_t addressSpaceLimit,
                                                const char* what) {
    constexpr int32_t V = 2000000;  // normal variables
    constexpr int32_t PictureProperty = 4 << 12;
    GameFolderPlan plan;
    EventListBuilder opening;
    opening.add(121, {V, 1, 0, 0});  // the opening runs once
    for (int k = 0; k < count; ++k) {
        const std::string name = stem + std::to_string(k) + extension;
        plan.dataFiles.push_back({name, bytes});
        opening.add(150, {0x00, k + 1, 0, 1, 1, 1, 255, 100, 100, 100, 0, 0, 0x646464}, {name});
        opening.add(180, {1});
    }
    opening.add(124, {V + 1, PictureProperty, 1, 2});  // the width of picture 1
    opening.add(111, {1, V + 1, width, 0x10 | 2});
    opening.add(401, {1}).in().add(175).out();
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    PicturesPastBudget outcome;
    EXPECT_TRUE(writeGameFolder(game.path(), plan));

    ProgramOptions options;
    options.addressSpaceLimit = addressSpaceLimit;
    options.frames = 600;
    outcome.run = runProgram(game.path(), game / "program-output.txt", options);
    std::ifstream logFile(game / "Game_ErrorLog.txt", std::ios::binary);
    outcome.log.assign(std::istreambuf_iterator<char>(logFile), std::istreambuf_iterator<char>());
    const std::string report = "画像データにできませんでした";
    for (size_t at = outcome.log.find(report); at != std::string::npos; at = outcome.log.find(report, at + 1))
        ++outcome.refused;
    std::printf("%s: peak %lld MiB, %zu refused\n", what, outcome.run.peakBytes >> 20, outcome.refused);
    // The program ended by itself, without running out of memory.
    const ProgramOutcome& run = outcome.run;
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
    EXPECT_EQ(run.output.find("ran 600 frames"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("メモリが不足"), std::string::npos) << run.output;
    return outcome;
}
