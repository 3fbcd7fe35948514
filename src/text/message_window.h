#pragma once
// The message window: shows the text that the message command leaves in the scene control, types it
// out with the text renderer, waits for the player with an animated cursor and, when it closes,
// releases the event runner that waits for it. A choice that follows the message opens with it; the
// message then stays until the choice window closes. The window has no frame of its own: its only
// image is the wait cursor, cells stacked vertically in one image file.
//
// States: closed -> pending (the command set the text) -> open and delaying (nothing typed or drawn)
// -> typing -> waiting at a key-wait code -> fully shown (waits for a key, closes by itself at the
// auto-close code, or waits for the following choice) -> closed; it stays placed for one more update.
#include <cstdint>

#include "text/text_object.h"

class MessageWindow {
  public:
    MessageWindow() = default;
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    // Loads the wait cursor (System DB type 10, data 0: item 0 the file, item 1 its cell count) and
    // resets the display state. A message being shown starts again from its beginning at the next
    // update, since the pending text stays.
    void loadImage();
    // Closes the message and releases its waiting runner.
    void clearPending();
    // One frame: counters, the opening delay, typing, input and closing, opening a pending message.
    void update();
    // The wait cursor and the text.
    void draw();

    TextObject messageText;
    bool isOpen = false;
    bool cursorVisible = false;
    int32_t cursorImage = -1;
    bool isPlaced = false;  // the text has been placed since the window opened
    int32_t openDelay = 0;  // updates still to wait before typing starts
    int32_t cursorFrameCounter = 0;
    int32_t cursorCellCount = 1;
    int32_t cursorImageWidth = 0;
    int32_t cursorImageHeight = 0;
    bool cursorImageLoaded = false;

  private:
    void placeText();
    void drawCursor();
};

// The one message window, a member of the map scene; null until the main routine builds that.
extern MessageWindow* g_messageWindow;

// System value N as game data sees it (the live game-system state).
int windowSystemValue(int n);
