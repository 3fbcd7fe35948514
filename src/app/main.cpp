// quorvel entry point: quorvel [GAME_FOLDER] [TOKEN...]
// For now it opens the window (or runs headless), processes messages until the window is closed and
// exits; the game's start-up grows here.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/clock.h"
#include "platform/events.h"
#include "platform/window.h"

namespace {

bool isFolder(const char* path) {
    struct stat info {};
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// How long a headless run pumps messages before it ends on its own.
constexpr int HeadlessRunMilliseconds = 200;

}  // namespace

int main(int argc, char** argv) {
    platform::rememberProgramArguments(argc, argv);
    // The first argument names the game folder when it is one; the program then works from there.
    if (argc > 1 && isFolder(argv[1]) && chdir(argv[1]) != 0) {
        std::fprintf(stderr, "quorvel: cannot enter the game folder %s\n", argv[1]);
        return 1;
    }
    platform::setWindowCaption("quorvel");
    if (platform::startUp() != 0) return 1;

    if (platform::isHeadless()) {
        std::printf("quorvel: ran headless (no window shown)\n");
        platform::waitMilliseconds(HeadlessRunMilliseconds);
        platform::shutDown();
        return 0;
    }

    std::vector<uint32_t> frame(static_cast<size_t>(platform::screenWidth()) * platform::screenHeight(),
                                0xFF000000u);
    while (platform::processMessages() == 0) {
        platform::presentFrame(frame.data(), platform::screenWidth(), platform::screenHeight(),
                               platform::screenWidth() * 4, false);
        platform::waitMilliseconds(16);
    }
    platform::shutDown();
    return 0;
}
