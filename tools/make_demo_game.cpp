// Writes the demo game folder that `make run` plays: make_demo_game FOLDER
// The demo starts, runs its opening common event (which sets a few variables) and shows its window.
#include <cstdio>
#include <string>

#include "support/event_builder.h"
#include "support/runtime_harness.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_demo_game FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    GameFolderPlan plan;
    plan.title = "quorvel demo";
    plan.uiLanguage = 1;  // English captions and messages
    // The opening event: V0 := 1 (so it runs once), V1 := 42, V2 := V1 + 8.
    EventListBuilder opening;
    opening.add(121, {2000000, 1, 0, 0});
    opening.add(121, {2000001, 42, 0, 0});
    opening.add(121, {2000002, 2000001, 8, 0});
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    if (!writeGameFolder(folder, plan)) {
        std::fprintf(stderr, "make_demo_game: cannot write %s\n", folder.c_str());
        return 1;
    }
    std::printf("make_demo_game: wrote %s\n", folder.c_str());
    return 0;
}
