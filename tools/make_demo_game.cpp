// Writes the demo game folder that `make run` plays: make_demo_game FOLDER
// The demo starts, runs its opening common event (which sets a few variables), greets the player in
// the message window and asks a question in the choice window; the answer is stored in V3.
#include <cstdint>
#include <cstdio>
#include <string>

#include "support/event_builder.h"
#include "support/runtime_harness.h"
#include "support/sample_payloads.h"

namespace {

// The window skin: 3 x 3 cells of 16 pixels, a light rim around a dark blue, slightly clear centre.
uint32_t windowSkinPixel(int x, int y) {
    const bool rim = x < 2 || y < 2 || x >= 46 || y >= 46;
    const bool edge = x < 16 || y < 16 || x >= 32 || y >= 32;
    if (rim) return 0xFFE0E0F0u;
    return edge ? 0xE0182050u : 0xD0101840u;
}
// The choice cursor: one animation cell of 3 x 3 cells of 8 pixels, a pale highlight.
uint32_t choiceCursorPixel(int, int) {
    return 0x60FFFFFFu;
}
// The message wait cursor: two cells of 16 x 16, a triangle pointing down that moves one pixel.
uint32_t pauseCursorPixel(int x, int y) {
    const int cellY = y % 16 - (y >= 16 ? 1 : 0);
    const bool inside = cellY >= 4 && cellY < 12 && x >= 4 + (cellY - 4) && x < 12 - (cellY - 4);
    return inside ? 0xFFFFFFFFu : 0x00000000u;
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
    plan.windowImageFiles[0] = "pause_cursor.png";
    plan.windowImageCells[0] = 2;
    plan.windowImageFiles[1] = "window_skin.png";
    plan.windowImageFiles[2] = "choice_cursor.png";
    plan.dataFiles = {{"pause_cursor.png", pngFileOf(16, 32, pauseCursorPixel)},
                      {"window_skin.png", pngFileOf(48, 48, windowSkinPixel)},
                      {"choice_cursor.png", pngFileOf(24, 24, choiceCursorPixel)}};
    // The opening event: V0 := 1 (so it runs once), V1 := 42, V2 := V1 + 8, then a message, and a
    // question whose answer (2 yes, 3 no, 3 on cancel) goes into V3.
    EventListBuilder opening;
    opening.add(121, {2000000, 1, 0, 0});
    opening.add(121, {2000001, 42, 0, 0});
    opening.add(121, {2000002, 2000001, 8, 0});
    opening.add(101, {}, {"Welcome to the quorvel demo!\nThe answer is \\v[1], and then \\v[2]."});
    opening.add(101, {}, {"Did you enjoy it?"});
    opening.add(102, {2 | 3 << 4}, {"Yes", "No"});
    for (int32_t k = 2; k <= 3; ++k) opening.add(401, {k}).in().add(121, {2000003, k, 0, 0}).out();
    opening.add(499);
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    if (!writeGameFolder(folder, plan)) {
        std::fprintf(stderr, "make_demo_game: cannot write %s\n", folder.c_str());
        return 1;
    }
    std::printf("make_demo_game: wrote %s\n", folder.c_str());
    return 0;
}
