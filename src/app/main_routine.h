#pragma once
// The main routine: start-up from the command line, the restart that re-creates the game state in
// place, and shutdown.
#include <functional>
#include <string>
#include <vector>

// The command line split at white space into at most 50 tokens of at most 255 characters each.
std::vector<std::string> splitCommandLine(const std::string& commandLine);
// The first pass over the tokens (at most 40 examined): "Test_Of_Main" sets g_isTestPlay, "-f NAME"
// sets DataFolderPrefix to NAME + "/" ("-f" as the last token changes nothing).
void applyCommandLine(const std::string& commandLine);
// Whether "Use_Debug_Window" is among the first 40 tokens.
bool commandLineAsksForDebugWindow(const std::string& commandLine);

// The drawn screen for a game size: 320 x 240 is drawn at double size. With snapping the size becomes
// the nearest of the standard sizes (smallest sum of the width and height differences; the first wins
// a tie).
struct ScreenChoice {
    int width = 640;
    int height = 480;
    int scale = 1;
};
ScreenChoice chooseScreenSize(int gameWidth, int gameHeight, bool snapToStandard);

// The note that a first argument naming no folder is not a game folder: empty when the argument is one
// of the command line's tokens (then no game folder was given), else a line naming the path given and
// the current folder, which is played instead.
std::string missingGameFolderNote(const std::string& argument, const std::string& currentFolder);

// The message that the game folder cannot be entered or read, naming it (before start-up as well).
void reportUnusableGameFolder(const std::string& folder);
// The entry point's game folder, from the command line `quorvel [GAME_FOLDER] [TOKEN...]`: the folder
// that the restart hands over (platform::setGameFolderHandedOver), else the folder the first argument
// names, else the current folder (a first argument that names nothing is noted on the standard error
// stream), kept as the game folder; then the current folder becomes "/". The index of the first token,
// or -1 once a game folder that cannot be used was reported.
int keepGameFolderOfCommandLine(int argc, char** argv);
// Start-up: everything up to and including the first restart. 0 when the game is ready to run its
// main loop; -1 after a start-up failure that was reported; 1 when the program was asked to quit
// (SIGTERM, SIGINT, the window's close box) while it started, which then ends as play does.
int startGame(const std::string& commandLine);
// The restart: re-creates the game state in place (after start-up and for every scene state 0).
void restartGame();
// The main routine: start-up, then the main loop. -1 after a start-up failure, 0 when the loop ended
// (or a quit request ended start-up).
int runGame(const std::string& commandLine);
// Runs body (the main routine) and gives its result. An allocation failure that reaches this far (the
// data loaders take their own as damaged files) is reported, and the program shuts down in order
// and ends with exit status 1.
int runReportingMemoryFailure(const std::function<int()>& body);
// Everything shutdownAndExit does except ending the process (for tests and the harness).
void shutDownGame();
// The system command's restart: writes pending saves, shuts the program down in order and runs it
// again with the arguments it was started with. Ends with exit status 1 when it cannot be run again.
[[noreturn]] void restartProgramAndExit();
// Shuts the program down in order and ends the process with the exit status: 0 when the game ended,
// 1 when start-up failed or a data file the game needs was unusable.
[[noreturn]] void shutdownAndExit(int exitStatus = 0);

// The window caption: -1 the game's title, 0 .. 4 the start-up caption with that many squares filled.
void updateWindowCaption(int step);
