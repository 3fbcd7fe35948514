// Writes a game folder that copies a 16 MB message to the clipboard: make_clipboard_game FOLDER
// "Game.ini" turns clipboard copying of messages on; the opening event doubles a string of one- and
// three-byte characters into string variable 1 ("z" followed by 2^20 times "aあいうえお", 16 MiB and one
// byte) and shows it as a message.
#include <cstdio>
#include <fstream>
#include <string>

#include "support/event_builder.h"
#include "support/runtime_harness.h"

namespace {

constexpr int32_t kString0 = 3000000;  // string variable 0
constexpr int32_t kAssignText = 0;     // string operation words: operation << 8 | source kind
constexpr int32_t kAppendVariable = (1 << 8) | 1;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_clipboard_game FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    GameFolderPlan plan;
    plan.title = "quorvel clipboard";
    plan.uiLanguage = 1;  // English, so the error log's line reads in plain ASCII
    EventListBuilder opening;
    opening.add(121, {2000000, 1, 0, 0});
    opening.add(122, {kString0, kAssignText, 0},
                {"a\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A"});
    for (int i = 0; i < 20; ++i) opening.add(122, {kString0, kAppendVariable, kString0});
    opening.add(122, {kString0 + 1, kAssignText, 0}, {"z"});
    opening.add(122, {kString0 + 1, kAppendVariable, kString0});
    opening.add(101, {}, {"\\s[1]"});
    plan.commonEvents.push_back(autoStartCommonEvent(opening.build()));
    if (!writeGameFolder(folder, plan)) {
        std::fprintf(stderr, "make_clipboard_game: %s could not be written\n", folder.c_str());
        return 1;
    }
    std::ofstream ini(folder + "/Game.ini", std::ios::binary);
    ini << "ClipBoard_Use=1\nMainText_to_ClipBoard=1\n";
    if (!ini.flush()) {
        std::fprintf(stderr, "make_clipboard_game: %s/Game.ini could not be written\n", folder.c_str());
        return 1;
    }
    std::printf("make_clipboard_game: wrote %s\n", folder.c_str());
    return 0;
}
