// quorvel entry point: quorvel [GAME_FOLDER] [TOKEN...]
// When the first argument is an existing folder it is the game folder; otherwise the game folder is the
// current folder (a first argument that is no token of the command line is said to be missing). The
// game folder stands for the executable's folder; once it is kept the program's current folder is "/".
// The other arguments form the command line ("Test_Of_Main", "-f FOLDER", "Use_Debug_Window").
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/frame_step.h"
#include "app/main_loop.h"
#include "app/main_routine.h"
#include "base/main_globals.h"
#include "platform/window.h"
#include "state/scene_control.h"

namespace {

int g_headlessFrameLimit = 0;
int g_headlessFramesRun = 0;

// Without a window a run ends on its own after QUORVEL_FRAMES frames (default 120). Whether there is
// a window is known only once start-up has tried to open one: a display that is named but cannot be
// used leaves the program headless just as no display does.
void countedFrameStep(FramePacer& pacer) {
    runMapSceneFrameFor(pacer);
    if (!platform::isHeadless()) return;
    if (++g_headlessFramesRun >= g_headlessFrameLimit && g_sceneControl.g_sceneState == 1) {
        g_sceneControl.g_sceneState = -1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Every movie, archive and file a game holds open takes a descriptor: the soft limit (often 1,024)
    // is raised to the hard one, so that a game showing many movies does not run out of them.
    struct rlimit files {};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    // A write past the file-size limit (RLIMIT_FSIZE) fails with EFBIG like any failed write, and is
    // reported as one, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    const int first = keepGameFolderOfCommandLine(argc, argv);
    if (first < 0) return 1;
    platform::rememberProgramArguments(argc, argv, first);
    std::string commandLine;
    for (int i = first; i < argc; ++i) {
        if (!commandLine.empty()) commandLine += ' ';
        commandLine += argv[i];
    }
    // Every frame runs the map scene's step: its updates and the drawn frame, counted while headless.
    g_frameStepFunction = countedFrameStep;
    g_frameLoopEntryFunction = resetRunningGameScene;
    const char* frames = std::getenv("QUORVEL_FRAMES");
    g_headlessFrameLimit = frames ? std::max(1, std::atoi(frames)) : 120;
    const int result = runReportingMemoryFailure([&] { return runGame(commandLine); });
    if ((platform::isHeadless() || g_headlessFramesRun > 0) && result == 0)
        std::printf("quorvel: ran %d frames headless\n", g_headlessFramesRun);
    shutdownAndExit(result == 0 && !g_endedOnDamagedData ? 0 : 1);
}
