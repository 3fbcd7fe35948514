#pragma once
// The two test-play debug screens: the picture list (F7), a paged list of every picture with its
// placement, state and the events that last showed and moved it, and the variable listing (F9) of the
// normal, spare, string and system variables with their names from the system database. Each freezes
// the game: it draws over a copy of the screen, runs its own input loop and returns when the author
// leaves it. Outside test play both return at once.

// The picture list; it remembers the page shown last.
void showDebugPictureScreen();
// The variable listing, page by page of columns, each page confirmed by decide or a click; the screen
// ends after the last page. The listing is one strip of columns that scrolls sideways a page at a
// time; it remembers where it was, and opens there again (at its last page once it was paged through)
// unless resetScroll, which the F9 key passes, puts it back at the start.
void showDebugVariableScreen(bool resetScroll);

// One poll of the screens' input loop: waits between polls, processes window messages and reads the
// input into g_inputState. False when the window was closed. Tests replace it with scripted input;
// null puts the default back. Returns the poll installed before.
using DebugScreenPoll = bool (*)();
DebugScreenPoll setDebugScreenPoll(DebugScreenPoll poll);

#include <string>
#include <vector>

class Picture;

// The first line of a picture's entry in the picture list (number, place, anchor, size and file or
// text), with the values in effect at this frame of a running move.
std::string debugPictureFirstLine(Picture& picture);
// The lines of the variable listing in order: the four headings, each followed by its entries.
std::vector<std::string> debugVariableListing();

// Pictures per page of the picture list for a drawn screen height: 0 when not even one fits.
int debugPicturesPerPage(int drawnHeight);
// The page the picture list opens at next (for tests).
int debugPictureScreenPage();
// The variable listing's scroll offset in pixels: the x of the listing at the screen's left edge (for
// tests).
int debugVariableScreenScroll();
