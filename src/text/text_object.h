#pragma once
// One expanded text (text codes already turned into escapes) with everything the renderer needs to
// lay it out, type it out over frames and draw it: the working copy, the pen and line state, the font
// settings, the reveal progress, the state of the wait codes, the per-line metrics of the last layout
// and the table of text colours. Message windows, choice windows and string pictures each hold one.
//
// Units: logical pixels are the game's coordinates (font sizes, line metrics, measure results);
// drawing pixels are logical pixels times unitScale / 2 (pen, advances, font handles); reveal units
// count 1 per one-byte character and 2 per multi-byte character, escape bytes counting nothing.
#include <cstdint>
#include <string>
#include <vector>

class TextObject {
  public:
    TextObject();

    std::string layoutText;    // working copy of text that the renderer walks
    std::string text;          // the expanded text to show, written by the owner
    std::string previousText;  // text when the current layout started; empty it to lay out afresh
    float originX = 0.0f;      // screen pixels: left edge of the text
    float originY = 0.0f;      // top of the first line
    int32_t penX = 0;          // drawing pixels from the origin: left edge of the next character
    int32_t penY = 0;          // top of the current line
    int32_t lineIndex = 0;
    int32_t position = 0;  // byte index in layoutText of the next character to read
    int32_t colourIndex = 0;
    int32_t fontSize = 24;  // logical pixels
    int32_t edgeWidth = 0;  // 0 none, 1 to 9
    double typingSpeed = 240.0;
    double revealProgress = 0.0;  // 1,000,000 shows every character at once
    double previousRevealProgress = 0.0;
    bool showAtOnce = false;
    std::vector<int32_t> lineWidths;      // per line: widest pen x reached, logical pixels
    std::vector<int32_t> lineTops;        // per line: pen y at the last metric update, logical
    std::vector<int32_t> lineHeights;     // per line: height, logical
    std::vector<int32_t> lineDrawWidths;  // per line: pen x in drawing pixels when lineWidths grew
    int32_t fontSlot = 0;
    bool choiceLineMode = false;  // the text lists choices, one per line
    bool waitingForKey = false;   // a drawing pass reached a key-wait code; the owner clears it
    bool autoClose = false;       // a drawing pass reached the close-without-a-key code
    int32_t waitPosition = 0;     // position + 1 of the last timed-wait code reached
    int32_t waitCounter = 0;      // remaining timed wait, counted down by the owner
    int32_t keyWaitPosition = 0;  // position of the last key-wait code reached
    int32_t maxLineWidth = 0;
    int32_t maxLineDrawWidth = 0;
    int32_t hiddenBytes = 0;  // bytes of layoutText before position that are no reveal units
    int32_t unitScale = 1;    // drawing pixels per two logical pixels
    bool coloursDirty = true;
    int32_t edgeColourIndex = -1;    // -1: the default (black)
    int32_t shadowColourIndex = -1;  // -1: the default (black)
    std::vector<int32_t> colourTable;  // 0xRRGGBB per row of System DB type 12
    int32_t keepNearestDrawMode = 0;   // the owner draws with nearest-neighbour sampling
    // A drawing pass reports a font or draw failure once per layout, not every frame.
    bool drawFailureReported = false;

    // Starts a new layout of text: the line metrics are emptied, the reveal starts again (or at once
    // with showAtOnce), the waits are cleared and the typing speed is capped so that the first frame
    // reaches the text's first speed code before it types past it.
    void restartLayout();
    // Lays the text out without drawing; its size in logical pixels (0 x 0 for an empty text).
    void measure(int* width, int* height);
    // The colour of a colour-table row; black for a row outside the table.
    int32_t colourOf(int row) const;
    // Updates the current line's width, draw width, top and height.
    void recordLineMetrics(int lineHeight);
    // Lays the text out (and with draw set draws the part the reveal has reached), zoomed by
    // (scaleX, scaleY) and turned by angle radians about the origin.
    void render(double scaleX, double scaleY, bool draw, double angle);
    // Whether every character has been revealed.
    bool fullyShown() const;
    // One frame of typing: the reveal grows by the frame step times the typing speed / 30 unless a
    // wait holds it, and a running timed wait counts down.
    void advanceTyping();
};

// The font size actually used for a requested size, by the screen scale, the data version and the
// operating-system family.
int clampFontSize(int size);
// The font thickness that every font request of the renderer passes (system value 125).
int currentFontThickness();
