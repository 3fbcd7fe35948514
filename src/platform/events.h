#pragma once
// The event pump: reads the window system's messages and feeds the window, input, pad and text-input
// state. A closed window or a quit request sets a "closing" flag that stays set until the next start-up.

namespace platform {

// Processes every pending message. Returns 0, or -1 once the window is closing. Before start-up and
// after shutdown nothing is read and the closing flag is returned as it stands. While the program
// does not run while inactive (below) and its window is inactive, it waits here, still processing
// messages, until the window is active again or closing.
int processMessages();

// Whether the program keeps running while its window is inactive (on until set otherwise). Headless
// the program never waits for the window.
void setRunWhileInactive(bool run);
bool runsWhileInactive();

// The window was closed or the program was asked to quit.
bool isClosing();

// Sets the closing flag as a closed window would (the program's own quit request).
void requestClose();

// Whether the program is closing or a quit request waits among the window system's messages (SIGTERM
// or SIGINT, the game window's close box); false before start-up and after shutdown. For long work
// done inside one message, which can stop early; the messages stay queued for processMessages.
bool quitRequested();

// An observer that sees every raw SDL event after the platform has handled it (for a second window
// such as a debug window). The event is passed as a pointer to SDL_Event. Pass null to remove it.
using EventObserver = void (*)(const void* sdlEvent, void* user);
void setEventObserver(EventObserver observer, void* user);

}  // namespace platform
