#pragma once
// What one run of the command fuzz game (fuzz_command_game.h) can leave to the next, as the harness
// sees it and puts it back: what a game can read of the runtime, and what the runtime keeps for the
// whole process outside the state that a restart replaces, each as text of one value a line; and the
// values of the second kind that a run can change, taken as a new process has them and put back
// before each run, where the restart reads them.
#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/input_state.h"
#include "base/save_cursor.h"
#include "data/database_names.h"

// The words that are each process's own (the guarded folder's place, the loopback server's address),
// each with the word that stands for it in every process. The state below is taken with them replaced,
// every size and hash of a text after the replacement: a path's length follows the process ID's digits.
void setProcessOwnWords(std::vector<std::pair<std::string, std::string>> words);
// The text with every process's own word replaced.
std::string withoutProcessOwnWords(std::string text);

// What a game can read of the runtime's state, as text: every system value and system string but
// those that follow the clock, the variables of every set, the string variables, the self variables
// that hold anything, the player's properties, the three databases and the window.
std::string readableGameState();

// What the runtime keeps outside the state that a restart replaces (the variables, the game-system
// state, the runners, the map, the pictures, the sound manager, the save manager, the scene control),
// as text: the shell's globals and the player's settings, the runners' shared globals, the sound
// globals (the row and named-sound volumes among them), the input record and the keys the devices
// hold, the font and drawing layers' settings and what they hold, the picture, image and mask caches,
// the message and choice windows and the save cursor. (The random state, the window and the last
// error text are what a game can read.) Handle numbers are left out (a handle is never reused, so
// each run's are new), and so is what follows the clock.
std::string keptRuntimeState();

// The lines of `now` that differ from `then`, each after the line it replaced; empty when none.
std::string differingLines(const std::string& then, const std::string& now);

// The values that the runtime keeps for the whole process, across a restart as across a player's
// F12 reset (the reset cause of system value 120 tells the game whether and how it was reset, the
// volume of the music row last started reaches the next map's music), and that a run can change
// through system values, commands and its frames: taken once the game is set up, at the reset of a run
// of nothing (as the first run of a new process finds them), and put back before each run's restart,
// so that each run starts as in a new process. The restart itself reads some of them (the mouse
// pointer's visibility of the game-system state it then replaces, the frame-skip setting, the replay
// flags), so they are put back before it runs.
class KeptRuntimeValues {
  public:
    static KeptRuntimeValues now();
    void putBack() const;
    // Right after the restart: what the restart leaves behind that a new process has not. A runner that
    // goes with it abandons its open text input (the first frame then sets the text-input flags anew);
    // the mask screen, once a game made it, is only cleared.
    void putBackAfterRestart() const;

    // The window as the platform holds it: what the system values of the window (71, 72, 74, 137,
    // 138) and the keys change, and a restart leaves as it is.
    struct Window {
        bool windowed = true, maximized = false, borderless = false, cursorVisible = true,
             mouseClipped = false;
        double sizeRate = 1.0;
        int clientWidth = 0, clientHeight = 0, x = 0, y = 0;
        int isWindowedFlag = 1;

        static Window now();
        bool operator==(const Window&) const = default;
        std::string describe() const;
        // The window made as it was (only what differs is changed: a window change costs the platform).
        void putBack() const;
    };

  private:
    Window window_;
    int frameSkip_ = 0;
    int drawAreaWidth_ = 0, drawAreaHeight_ = 0;
    int resetCause_ = 0;
    std::string proxyHost_, proxyPort_;
    std::string lastErrorText_;
    std::uint8_t mouseCursorVisible_ = 1;
    std::int32_t bgmRowVolume_ = 100, bgsRowVolume_ = 100, namedSoundVolume_ = 100;
    // The choice window lives as long as the process (no restart makes it anew): its cursor's pulse and
    // animation run on in every frame, open or not, and its place and cursor stay as the last choice
    // left them. Open, shown and fading in; cursor cell, opacity, pulse and alpha; cursor, place and
    // size; open delay.
    std::tuple<bool, bool, bool, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
               std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t>
        choiceWindow_{};
    InputState input_{};
    SaveBufferCursor saveCursor_{};
    int currentMapEventId_ = -1, currentCommonEventId_ = -1, currentCommandLine_ = 0;
    int textInputActive_ = 0, textInputState_ = 0;
    int debugLogChanged_ = 0;
    // The databases' name indexes: built at start-up and kept across a restart (which builds them again
    // only in test play), while a row insert or removal shifts the data names of its type.
    std::array<DbNameIndex, 3> dbTypeNames_;
    std::array<std::vector<DbNameIndex>, 3> dbDataNames_, dbItemNames_;
};
