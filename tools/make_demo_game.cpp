// Writes the demo game folder that `make run` plays: make_demo_game FOLDER
// The demo starts, runs its opening common event (which sets a few variables and starts its looping
// background music) and shows its window.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/event_builder.h"
#include "support/runtime_harness.h"
#include "support/sound_fixtures.h"

namespace {

// Eight bars of a soft arpeggio at 44.1 kHz; its loop tag skips the two-bar opening on repeats.
std::vector<float> demoMelody(int rate, int* loopStart) {
    const int notes[] = {60, 64, 67, 72, 67, 64, 57, 60, 64, 69, 64, 60,
                         53, 57, 60, 65, 60, 57, 55, 59, 62, 67, 62, 59};
    const int noteFrames = rate / 4;
    const int count = static_cast<int>(sizeof notes / sizeof notes[0]) * 2;
    std::vector<float> out(static_cast<size_t>(count) * noteFrames * 2, 0.0f);
    for (int n = 0; n < count; ++n) {
        const double hertz = 440.0 * std::pow(2.0, (notes[n % 24] - 69) / 12.0);
        for (int f = 0; f < noteFrames * 2 && (n * noteFrames + f) * 2 + 1 < static_cast<int>(out.size());
             ++f) {
            const double t = static_cast<double>(f) / rate;
            const double envelope = std::exp(-3.0 * t) * std::min(1.0, t * 200.0);
            const double tone = std::sin(2 * M_PI * hertz * t) + 0.3 * std::sin(4 * M_PI * hertz * t);
            const size_t at = static_cast<size_t>(n * noteFrames + f) * 2;
            out[at] += static_cast<float>(0.18 * envelope * tone * (n % 2 == 0 ? 1.0 : 0.7));
            out[at + 1] += static_cast<float>(0.18 * envelope * tone * (n % 2 == 0 ? 0.7 : 1.0));
        }
    }
    *loopStart = noteFrames * 6;
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_demo_game FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    GameFolderPlan plan;
    plan.title = "quorvel demo";
    plan.uiLanguage = 1;  // English captions and messages
    plan.soundLists[0] = {"BGM/demo.ogg"};
    // The opening event: V0 := 1 (so it runs once), V1 := 42, V2 := V1 + 8, then BGM row 0 fades in
    // over a second.
    EventListBuilder opening;
    opening.add(121, {2000000, 1, 0, 0});
    opening.add(121, {2000001, 42, 0, 0});
    opening.add(121, {2000002, 2000001, 8, 0});
    opening.add(140, {0, 60});
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    if (!writeGameFolder(folder, plan)) {
        std::fprintf(stderr, "make_demo_game: cannot write %s\n", folder.c_str());
        return 1;
    }
    int loopStart = 0;
    const std::vector<float> melody = demoMelody(44100, &loopStart);
    const std::string ogg =
        encodeOggVorbis(melody, 44100, {"TITLE=quorvel demo", "LOOPSTART=" + std::to_string(loopStart)});
    std::filesystem::create_directories(folder + "/Data/BGM");
    std::ofstream(folder + "/Data/BGM/demo.ogg", std::ios::binary) << ogg;
    std::printf("make_demo_game: wrote %s\n", folder.c_str());
    return 0;
}
