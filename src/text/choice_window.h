#pragma once
// The choice window: shows the choices of the choice command, one per text line, in a frame drawn
// from a nine-part window image, with a pulsing, animated cursor over the current line. The player
// moves the cursor (keys with repeat, or the mouse) and decides or cancels; the window writes the
// result into the branch state of the runner that waits for it and releases that runner. After a
// message it opens with the message, waits until the message is fully typed and closes the message
// when it closes itself.
//
// States: closed -> pending (the command set the choices) -> open and shown, delaying -> showing the
// choices -> waiting for input -> closed (decide, cancel, the left or right key, the mouse, the
// close-when-shown request or a close from outside) -> hidden at the next update.
#include <cstdint>
#include <vector>

#include "text/text_object.h"

// The results that the left key, the right key and the close-when-shown request deliver, less 2.
inline constexpr int kChoiceLeftIndex = 98;
inline constexpr int kChoiceRightIndex = 99;
inline constexpr int kChoiceShownIndex = 100;

class ChoiceWindow {
  public:
    // The text lists one choice per line.
    ChoiceWindow();
    ~ChoiceWindow();
    ChoiceWindow(const ChoiceWindow&) = delete;
    ChoiceWindow& operator=(const ChoiceWindow&) = delete;

    // Loads the window image (System DB type 10, data 1) cut into 3 x 3 cells and the cursor image
    // (data 2; item 1 its animation cell count) cut into 3 columns and 3 rows per animation cell. An
    // image that does not load is not drawn; the choice still works.
    void loadImages();
    // Deletes the window and cursor images.
    void releaseImages();
    // Closes the choice and delivers the result (cursor index + 2) to the waiting runner.
    void clearPending();
    void update();
    void draw();

    TextObject choiceText;
    bool fadeIn = false;
    bool isOpen = false;
    std::vector<int32_t> windowCells;  // the whole window image, then its nine cells row by row
    std::vector<int32_t> cursorCells;  // the whole cursor image, then 9 cells per animation cell
    int32_t windowCellWidth = 0;
    int32_t windowCellHeight = 0;
    int32_t cursorCellWidth = 0;
    int32_t cursorCellHeight = 0;
    int32_t cursorCellCount = 1;
    int32_t cursorFrameCounter = 0;
    int32_t cursorImage = -1;
    int32_t windowOpacity = 0;
    int32_t pulseCounter = 0;
    int32_t cursorAlpha = 0;
    int32_t cursorIndex = 0;
    bool isShown = false;
    int32_t windowX = 0;  // top-left corner of the content, game pixels
    int32_t windowY = 0;
    int32_t contentWidth = 0;
    int32_t contentHeight = 0;
    int32_t openDelay = 0;
    bool windowImageLoaded = false;
    bool cursorImageLoaded = false;

    struct Rect {
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    };
    // The cursor rectangle of line i (forHit: the mouse's hit rectangle), game pixels; false for a
    // line the layout recorded no place for.
    bool lineRect(int line, bool forHit, Rect* rect) const;
    // The frame around the content, game pixels.
    Rect frameRect() const;

  private:
    // The layout part of the opening.
    void open();
    // Moves the cursor one line by step (+1 or -1), wrapping, past lines of no height.
    void moveCursor(int step);
    int lineHeight(int line) const;
};

// The one choice window, a member of the map scene; null until the main routine builds that.
extern ChoiceWindow* g_choiceWindow;
